#pragma once
// Backend-only: the bridge between the page in the web view and the program.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk_native.h"
#include "platform/window.h"

namespace kestrova::platform {

class WebKitBridge final : public AppServices, public std::enable_shared_from_this<WebKitBridge> {
 public:
  WebKitBridge(std::string origin, Capability capability, CommandHandler handler,
               std::vector<std::unique_ptr<Facility>>& facilities, NativeWindow& window);

  // Adds the message channel and every page script to the web view's content manager.
  void attach(WebKitUserContentManager* manager);
  // A new document replaced the old one: its event subscriptions are gone.
  void page_committed();
  // The window is gone: nothing more goes to the page.
  void detach();

  void emit_event(std::string_view name, const nlohmann::json& payload) override;
  Result<void> open_in_browser(std::string_view url) override;
  Result<void> may_write_chosen_file(std::string_view path) override;

  // The page's own origin, e.g. "kestrova://localhost".
  bool is_own_origin(const char* uri) const;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle_call(std::string name, nlohmann::json arguments, AnswerFn answer);
  void handle_core_operation(std::string_view name, const nlohmann::json& arguments, AnswerFn& answer);
  void deliver_event(const std::string& name, const std::string& payload_text);

  std::string origin_;
  Capability capability_;
  CommandHandler handler_;
  std::vector<std::unique_ptr<Facility>>& facilities_;
  NativeWindow& window_;
  bool attached_view_ = true;
  std::uint64_t next_listener_id_ = 1;
  std::map<std::uint64_t, std::string> listeners_;  // id -> event name, interface thread only
};

}  // namespace kestrova::platform
