#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/context.h"
#include "app/startup_thread.h"
#include "commands/dispatcher.h"
#include "core/system_calls.h"
#include "platform/dialogs.h"
#include "platform/opener.h"

namespace kestrova::app {

namespace {
constexpr int kStartupFailure = 101;
}

bool handle_command(std::string name, nlohmann::json arguments, platform::AnswerFn answer, AppHandle app) {
  CommandCall call{std::move(name), std::move(arguments), std::move(answer), std::move(app)};
  return dispatch_command(std::move(call));
}

platform::ShellBuilder make_shell_builder() {
  platform::ShellBuilder builder;
  builder.register_facility(platform::make_opener_facility({.route_links = true}));
  builder.register_facility(platform::make_dialog_facility());
  builder.set_command_handler(handle_command);
  return builder;
}

platform::AppContext build_context_or_exit(const std::function<platform::AppContext()>& make) {
  std::optional<platform::AppContext> context;
  auto built = run_on_startup_thread([&] { context = make(); });
  if (!built) {
    if (built.error().kind == StartupFailure::NoThread) {
      std::fprintf(stderr, "kestrova: %s\n", built.error().text.c_str());
    } else {
      std::fprintf(stderr, "kestrova: the generated application context failed during creation: %s\n",
                   built.error().text.c_str());
    }
    std::exit(kStartupFailure);
  }
  return std::move(*context);
}

platform::AppContext build_context_or_exit() { return build_context_or_exit(generated_context); }

int run() {
  sys::limit_heap_retention();
  auto builder = make_shell_builder();
  auto context = build_context_or_exit();
  auto result = platform::run_shell(std::move(builder), std::move(context));
  if (!result) {
    std::fprintf(stderr, "kestrova: error while running the application: %s\n", result.error().c_str());
    return kStartupFailure;
  }
  // A run that is renaming files finishes and leaves its rollback log, so that it can still be
  // undone; its answer has no page to go to. Any other task still running (a network read) may
  // not hold the process open, so it ends with the loop.
  wait_for_file_tasks();
  std::fflush(nullptr);
  std::_Exit(*result);
}

}  // namespace kestrova::app
