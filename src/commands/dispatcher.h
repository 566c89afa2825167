#pragma once
// The command surface: every call of the page enters here by name.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app_handle.h"

namespace kestrova {

// Called exactly once per call, from the interface thread (synchronous commands) or from a
// worker thread (task commands).
using AnswerSink = std::function<void(CommandAnswer)>;

// A raw byte body instead of a JSON object of arguments.
using RawBody = std::vector<std::uint8_t>;

struct CommandCall {
  std::string name;
  std::variant<nlohmann::json, RawBody> arguments = nlohmann::json::object();
  AnswerSink answer;
  AppHandle app;
};

// Returns false only when the name matches no command; the call is then left unanswered
// and the bridge answers "Command <name> not found". Never blocks on a task.
bool dispatch_command(CommandCall call);

// Blocks until every running task command that changes files (apply, undo, clean-up, writing a
// text file) has ended, so that leaving the program never cuts a run off before its rollback log
// is written. Other tasks (network reads) are not waited for.
void wait_for_file_tasks();

// The names of all commands, in table order.
const std::vector<std::string>& command_names();

}  // namespace kestrova
