#pragma once
// The desktop shell: one window with the page in a web view, the bridge that carries the page's
// calls and answers, events to the page, and the facilities that add shell operations.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/app_context.h"
#include "platform/app_handle.h"

namespace kestrova::platform {

// May be called from any thread; only the first call counts.
using AnswerFn = std::function<void(CommandAnswer)>;

// Every call whose name is not a shell operation. Returns false when no command has the name
// (the call is then answered "Command <name> not found").
using CommandHandler = std::function<bool(std::string name, nlohmann::json arguments, AnswerFn answer, AppHandle app)>;

// The window as a facility sees it; only backends know what is inside.
struct NativeWindow;

// A group of shell operations ("dialog", "opener"), with the script it adds to every page load.
class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;
  virtual std::string page_script() const = 0;
  // Called on the interface thread, for an operation the capability admits.
  virtual void call(std::string_view operation, const nlohmann::json& arguments, NativeWindow& window,
                    AnswerFn answer) = 0;
};

// What a test program may do with the running shell. Everything runs on the interface thread.
class ShellControl {
 public:
  virtual ~ShellControl() = default;
  // Runs an async function body in the page; `done` gets the JSON text of its result
  // (undefined becomes null) or the error text.
  virtual void run_script(std::string body, std::function<void(Result<std::string>)> done) = 0;
  virtual AppHandle app() = 0;
  virtual std::pair<int, int> window_size() = 0;
  virtual void request_window_size(int width, int height) = 0;
  virtual std::string window_title() = 0;
  virtual std::string page_uri() = 0;
  virtual void quit(int exit_code) = 0;
};

class ShellBuilder {
 public:
  ShellBuilder& register_facility(std::unique_ptr<Facility> facility);
  ShellBuilder& set_command_handler(CommandHandler handler);
  // For test programs: called each time the page has finished loading.
  ShellBuilder& on_page_loaded(std::function<void(ShellControl&)> hook);

  std::vector<std::unique_ptr<Facility>> facilities;
  CommandHandler command_handler = [](std::string, nlohmann::json, AnswerFn, AppHandle) { return false; };
  std::function<void(ShellControl&)> page_loaded_hook;
};

// Opens the window from the context, serves the page and runs the event loop on the calling
// thread. Returns the event loop's exit code, or the error text when the shell cannot start
// (for example when there is no display).
Result<int> run_shell(ShellBuilder builder, AppContext context);

}  // namespace kestrova::platform
