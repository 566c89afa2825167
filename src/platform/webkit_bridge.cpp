/*
 * Connects the page's script channel to the program. attach injects the message-channel script and
 * each facility's page script into the top frame at document start, and listens for messages with
 * replies on the "kestrova" channel. on_message checks the calling document's origin, parses the
 * JSON call into a name and arguments, and hands it to handle_call with an answer function backed
 * by a PendingReply. Names without the shell prefix go to the application's handler; shell
 * operations pass the permission check, then go to the core event and window operations or to the
 * facility named after the prefix. Events flow the other way: emit_event hops to the main thread,
 * and deliver_event calls the page's delivery function when a listener wants that name.
 */
#include "platform/webkit_bridge.h"

#include <atomic>
#include <optional>
#include <utility>

#include "core/json_text.h"
#include "platform/glib_owned.h"
#include "platform/opener.h"
#include "platform/permissions.h"
#include "platform/page_scripts.h"
#include "platform/shell_arguments.h"

namespace kestrova::platform {
namespace {

constexpr const char* kChannel = "kestrova";


// The page's answer envelope. `body` of a success is already compact JSON text.
std::string envelope(const CommandAnswer& answer) {
  // An empty success body becomes JSON null, so the page always gets a value member; an error body
  // is plain text and is quoted as a JSON string.
  if (answer.ok) return "{\"ok\":true,\"value\":" + (answer.body.empty() ? std::string("null") : answer.body) + "}";
  return "{\"ok\":false,\"error\":" + to_compact_json(nlohmann::json(answer.body)) + "}";
}

// One call waiting for its answer. The reply is handed back exactly once: by the first answer,
// or, when every holder lets go without answering, with an error, so the page never waits forever.
class PendingReply {
 public:
  PendingReply(std::string name, WebKitScriptMessageReply* reply, JSCContext* context)
      : name_(std::move(name)),
        held_(std::make_shared<Held>(Held{ReplyHandle(webkit_script_message_reply_ref(reply)),
                                          GlibObject<JSCContext>(JSC_CONTEXT(g_object_ref(context)))})) {}
  // Destroying a PendingReply that was never sent answers with this error; after a send the
  // answered flag makes it do nothing.
  ~PendingReply() { send(CommandAnswer{false, "Command " + name_ + " gave no answer"}); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(CommandAnswer answer) {
    // exchange lets only the first sender through, even across threads; every later call, the
    // destructor's included, returns here.
    if (answered_.exchange(true)) return;
    // The handles go with the job and are let go on the interface thread, where it runs.
    // In ASCII: the page's engine then keeps every text of the answer in one byte a character.
    run_on_main_thread([held = std::move(held_), text = ascii_json_text(envelope(answer))] {
      // The string is made in the calling page's own script context, which held keeps alive until
      // the job runs.
      GlibObject<JSCValue> value(jsc_value_new_string(held->context.get(), text.c_str()));
      webkit_script_message_reply_return_value(held->reply.get(), value.get());
    });
  }

 private:
  using ReplyHandle = GlibOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
  struct Held {
    ReplyHandle reply;
    GlibObject<JSCContext> context;
  };

  std::string name_;
  std::shared_ptr<Held> held_;  // shared only so the job stays a copyable std::function
  std::atomic<bool> answered_{false};
};

}  // namespace

WebKitBridge::WebKitBridge(std::string origin, Capability capability, CommandHandler handler,
                           std::vector<std::unique_ptr<Facility>>& facilities, NativeWindow& window)
    : origin_(std::move(origin)), capability_(std::move(capability)), handler_(std::move(handler)),
      facilities_(facilities), window_(window) {}

void WebKitBridge::attach(WebKitUserContentManager* manager) {
  std::vector<std::string> scripts{kIpcScript};
  for (const auto& facility : facilities_) scripts.push_back(facility->page_script());
  for (const auto& source : scripts) {
    // A facility without a page script gives empty text, which is skipped.
    if (source.empty()) continue;
    GlibOwned<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  }
  // The signal detail must equal kChannel, or the messages registered below would reach no
  // handler; the bridge goes in as raw user data, so it has to stay alive as long as the manager
  // can emit this signal.
  g_signal_connect(manager, "script-message-with-reply-received::kestrova", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannel, nullptr);
}

// A new page has none of the old page's listeners, so their entries are dropped and the page must
// listen again.
void WebKitBridge::page_committed() { listeners_.clear(); }

void WebKitBridge::detach() {
  // With the flag cleared, on_message refuses every call and deliver_event drops every event.
  attached_view_ = false;
  listeners_.clear();
}

Result<void> WebKitBridge::may_write_chosen_file(std::string_view path) {
  // Only paths the window recorded from a save dialog may be written; any other path is refused.
  if (window_.chosen_save_paths.contains(path)) return {};
  return fail("Refusing to write " + std::string(path) + ": it was not chosen in a save dialog");
}

bool WebKitBridge::is_own_origin(const char* uri) const {
  if (!uri) return false;
  std::string_view text(uri);
  return text.starts_with(origin_) && (text.size() == origin_.size() || text[origin_.size()] == '/');
}

gboolean WebKitBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self_ptr) {
  auto* self = static_cast<WebKitBridge*>(self_ptr);
  JSCContext* context = jsc_value_get_context(value);
  auto refuse = [&](std::string text) {
    // A temporary with an empty name is sent at once and destroyed at the end of the statement,
    // when its destructor finds it already answered.
    PendingReply(std::string(), reply, context).send(CommandAnswer{false, std::move(text)});
    return TRUE;
  };

  // Only the application's own document gets answers; the window never shows another one,
  // so this refuses nothing in normal use.
  if (!self->attached_view_ || !self->is_own_origin(webkit_web_view_get_uri(self->window_.view))) {
    return refuse("The calling document is not the application's page");
  }
  if (!jsc_value_is_string(value)) return refuse("A call must be JSON text");
  GlibText raw(jsc_value_to_string(value));
  auto message = parse_json_document(raw ? std::string_view(raw.get()) : std::string_view());
  if (!message) return refuse(message.error());
  auto name = text_argument(*message, "cmd");
  if (!name) return refuse("A call must name its command");
  // Missing args means an empty object; args of any other type is passed on as it is, and the
  // shell operations read it leniently.
  nlohmann::json arguments = message->contains("args") ? (*message)["args"] : nlohmann::json::object();

  // Every copy of the answer function shares this reply; when the last copy goes without
  // answering, the destructor sends the "gave no answer" error.
  auto pending = std::make_shared<PendingReply>(*name, reply, context);
  AnswerFn answer = [pending = std::move(pending)](CommandAnswer a) { pending->send(std::move(a)); };
  self->handle_call(std::move(*name), std::move(arguments), std::move(answer));
  return TRUE;
}

void WebKitBridge::handle_call(std::string name, nlohmann::json arguments, AnswerFn answer) {
  if (!is_shell_operation(name)) {
    // The handler returns false for names it does not know; since it gets shared_from_this, the
    // bridge must already be owned by a shared_ptr.
    if (!handler_(name, std::move(arguments), answer, shared_from_this())) {
      answer(CommandAnswer{false, "Command " + name + " not found"});
    }
    return;
  }
  // The permission check covers every shell name, the core event and window groups included,
  // before anything is dispatched.
  if (auto refusal = check_shell_operation(capability_, window_.label, name, arguments)) {
    answer(CommandAnswer{false, *refusal});
    return;
  }
  std::string_view rest = std::string_view(name).substr(kShellPrefix.size());
  auto dot = rest.find('.');
  std::string_view group = rest.substr(0, dot);
  // A name without a dot gives an empty operation; "shell:opener.open_url" gives group "opener"
  // and operation "open_url".
  std::string_view operation = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  if (group == "event" || group == "window") {
    handle_core_operation(name, arguments, answer);
    return;
  }
  for (auto& facility : facilities_) {
    if (facility->name() == group) {
      // The first facility with that name takes the call and the answer from here on.
      facility->call(operation, arguments, window_, std::move(answer));
      return;
    }
  }
  answer(CommandAnswer{false, "Command " + name + " not found"});
}

void WebKitBridge::handle_core_operation(std::string_view name, const nlohmann::json& arguments, AnswerFn& answer) {
  if (name == "shell:event.listen") {
    auto event = text_argument(arguments, "event");
    if (!event || event->empty()) return answer(CommandAnswer{false, "shell:event.listen needs an event name"});
    // The counter is not reset when a page load clears the listeners, so a stale id from an
    // earlier page matches no new listener.
    auto id = next_listener_id_++;
    listeners_[id] = *event;
    return answer(CommandAnswer{true, std::to_string(id)});
  }
  if (name == "shell:event.unlisten") {
    // Unknown or malformed ids still succeed, so unlistening twice is no error.
    if (arguments.is_object() && arguments.contains("id") && arguments["id"].is_number_unsigned()) {
      listeners_.erase(arguments["id"].get<std::uint64_t>());
    }
    return answer(CommandAnswer{true, "null"});
  }
  if (name == "shell:window.set_title") {
    auto title = text_argument(arguments, "title");
    if (!title) return answer(CommandAnswer{false, "shell:window.set_title needs a title"});
    gtk_window_set_title(window_.window, title->c_str());
    return answer(CommandAnswer{true, "null"});
  }
  answer(CommandAnswer{false, "Command " + std::string(name) + " not found"});
}

// The platform's opener (GIO's default handler for the address), from whatever thread asks.
Result<void> WebKitBridge::open_in_browser(std::string_view url) { return open_url(url); }

void WebKitBridge::emit_event(std::string_view name, const nlohmann::json& payload) {
  std::weak_ptr<WebKitBridge> weak = weak_from_this();
  // The name is made valid UTF-8 and the payload turned into text on the caller's thread; the weak
  // pointer makes the job drop the event if the bridge is gone before it runs.
  run_on_main_thread([weak, name = to_utf8_lossy(name), text = to_compact_json(payload)] {
    if (auto self = weak.lock()) self->deliver_event(name, text);
  });
}

void WebKitBridge::deliver_event(const std::string& name, const std::string& payload_text) {
  if (!attached_view_) return;
  bool wanted = false;
  // One matching listener is enough, so several listeners for one name still get the event
  // delivered only once.
  for (const auto& [id, event] : listeners_) wanted = wanted || event == name;
  if (!wanted) return;
  // The name and the payload are arguments of the function, never part of its source.
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "name", g_variant_new_string(name.c_str()));
  g_variant_dict_insert_value(&args, "payload", g_variant_new_string(payload_text.c_str()));
  // If the page has not defined the delivery function, the call does nothing instead of failing.
  static constexpr const char* kDeliver = "if (window.__kestrova_deliver) window.__kestrova_deliver(name, payload);";
  // g_variant_dict_end gives a floating variant that the call takes over; no callback is passed,
  // so the result and any script error go unread.
  webkit_web_view_call_async_javascript_function(window_.view, kDeliver, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

}  // namespace kestrova::platform
