#pragma once
// The running application as a command sees it: the services of the desktop shell that a
// command may use. Every command call carries one; it never comes from the page's arguments.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrova {

class AppServices {
 public:
  virtual ~AppServices() = default;
  // Sends a named event to the page; the payload travels as data, never as code.
  // Safe to call from any thread.
  virtual void emit_event(std::string_view name, const nlohmann::json& payload) = 0;
};

using AppHandle = std::shared_ptr<AppServices>;

}  // namespace kestrova
