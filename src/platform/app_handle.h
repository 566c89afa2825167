#pragma once
// The running application as a command sees it: the services of the desktop shell that a
// command may use. Every command call carries one; it never comes from the page's arguments.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kestrova {

class AppServices {
 public:
  virtual ~AppServices() = default;
  // Sends a named event to the page; the payload travels as data, never as code.
  // Safe to call from any thread.
  virtual void emit_event(std::string_view name, const nlohmann::json& payload) = 0;
  // Opens an address in the user's default browser through the platform's opener, never a
  // shell. A handle without a desktop (a headless run) cannot, and says so.
  virtual Result<void> open_in_browser(std::string_view url) {
    (void)url;
    return fail("no browser can be opened without the desktop");
  }
  // Whether a command may write the file the page names. The window admits only a path its save
  // dialog gave in this run, so a page made to call with any path cannot create or cut any file
  // the user can write. A handle without a dialog (a headless run, a test) writes where told.
  // Safe to call from any thread.
  virtual Result<void> may_write_chosen_file(std::string_view path) {
    (void)path;
    return {};
  }
};

using AppHandle = std::shared_ptr<AppServices>;

// One answer per call, from a command or a shell operation alike: a compact JSON text on success,
// or the error text.
struct CommandAnswer {
  bool ok = false;
  std::string body;  // ok: compact JSON text of the value; otherwise: the error text itself
};

}  // namespace kestrova
