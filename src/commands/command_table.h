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

enum class CommandMode { Synchronous, Task };

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  // Reads the arguments, runs the work and answers the call (exactly once).
  std::function<void(CommandCall&)> run;
  // A task that renames, moves, writes or removes the user's files: the program waits for it
  // before it exits.
  bool changes_files = false;
};

const std::vector<CommandEntry>& command_table();

namespace answer {

inline std::string body(std::nullptr_t) { return "null"; }
inline std::string body(const nlohmann::json& value) { return to_compact_json(value); }
template <class T>
std::string body(const T& value) {
  return json::write_compact(value);
}

}  // namespace answer

// The value of work that has handed the call's answer (args::Reply) to a thread of its own.
struct AnsweredLater {};

// Builds an entry: the arguments are read in the order given; the first that fails answers the
// call with its text and the work is not called.
template <class Work, class... Specs>
CommandEntry make_command(std::string_view name, CommandMode mode, Work work, Specs... specs) {
  return CommandEntry{
      name, mode, [name, work, specs...](CommandCall& call) {
        std::tuple<typename Specs::value_type...> values;
        std::string error;
        auto read_one = [&](const auto& spec, auto& slot) {
          auto value = args::read(call, name, spec);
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
                                std::forward_as_tuple(specs...));
            },
            values);
        if (!all_read) {
          call.answer(CommandAnswer{false, std::move(error)});
          return;
        }
        auto result = std::apply(work, std::move(values));
        if (result) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(*result)>, AnsweredLater>) {
            call.answer(CommandAnswer{true, answer::body(*result)});
          }
        } else {
          call.answer(CommandAnswer{false, std::move(result.error())});
        }
      }};
}

}  // namespace kestrova
