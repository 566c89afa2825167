#pragma once
// Start-up and application run.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/window.h"

namespace kestrova::app {

// The shell's command handler: every call that is not a shell operation goes to the dispatcher.
bool handle_command(std::string name, nlohmann::json arguments, platform::AnswerFn answer, AppHandle app);

// The shell with its two facilities and the command handler, as the application runs it.
platform::ShellBuilder make_shell_builder();

// Builds the context on the start-up thread; on failure writes one line on standard error and
// ends the process with status 101. `make` is the context builder (tests give a failing one).
platform::AppContext build_context_or_exit(const std::function<platform::AppContext()>& make);
platform::AppContext build_context_or_exit();

// Opens the window and runs the event loop; ends the process with the loop's exit code, or
// returns 101 when the shell cannot start.
int run();

}  // namespace kestrova::app
