#pragma once
// The command table: one entry per command, with its mode and how it reads its arguments.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/arguments.h"
#include "commands/dispatcher.h"
#include "core/json_text.h"

namespace kestrova {

// Synchronous commands run on the calling thread, tasks on the worker pool. A FileTask is a task
// that renames, moves, writes or removes the user's files: the program waits for it before it
// exits.
enum class CommandMode { Synchronous, Task, FileTask };

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  // Reads the arguments, runs the work and answers the call (exactly once).
  std::function<void(CommandCall&)> run;
  bool changes_files() const { return mode == CommandMode::FileTask; }
};

const std::vector<CommandEntry>& command_table();

namespace answer {

inline std::string body(std::nullptr_t) { return "null"; }
inline std::string body(const nlohmann::json& value) { return to_compact_json(value); }
// Work that wrote its answer itself (a media server's JSON of many megabytes) hands it on as it is.
inline std::string body(JsonText&& value) { return std::move(value.text); }
template <class T>
std::string body(const T& value) {
  return json::write_compact(value);
}

}  // namespace answer

// The value of work that has handed the call's answer (args::Reply) to a thread of its own.
struct AnsweredLater {};

// Builds an entry: the arguments are read in the order given; the first that fails answers the
// call with its text and the work is not called. Work that answers Result<void> answers null.
template <class Work, class... Arguments>
CommandEntry make_command(std::string_view name, CommandMode mode, Work work, Arguments... arguments) {
  return CommandEntry{
      name, mode, [name, work, arguments...](CommandCall& call) {
        std::tuple<typename Arguments::value_type...> values;
        std::string error;
        auto read_one = [&](const auto& argument, auto& slot) {
          auto value = args::read(call, name, argument);
          if (!value) {
            error = value.error();
            return false;
          }
          slot = std::move(*value);
          return true;
        };
        bool all_read = std::apply(
            [&](auto&... slots) {
              return std::apply([&](const auto&... s) { return (read_one(s, slots) && ...); },
                                std::forward_as_tuple(arguments...));
            },
            values);
        if (!all_read) {
          call.answer(CommandAnswer{false, std::move(error)});
          return;
        }
        auto result = std::apply(work, std::move(values));
        using Value = typename decltype(result)::value_type;
        if (result) {
          if constexpr (std::is_void_v<Value>) {
            call.answer(CommandAnswer{true, answer::body(nullptr)});
          } else if constexpr (!std::is_same_v<Value, AnsweredLater>) {
            call.answer(CommandAnswer{true, answer::body(std::move(*result))});
          }
        } else {
          call.answer(CommandAnswer{false, std::string(std::move(result.error()))});
        }
      }};
}

}  // namespace kestrova
