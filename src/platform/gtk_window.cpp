/*
 * The GTK and WebKitGTK shell: one window with a web view, whose page is served from the embedded
 * assets under the "kestrova" scheme. Navigation stays on that origin, and links the user follows
 * elsewhere may go to the browser. WebKitBridge connects the page to commands and facilities, and
 * the GLib main loop runs until the window is destroyed. run_on_main_thread brings work from other
 * threads onto that loop. run keeps an order: GTK setup, a web context with its own data folders
 * and scheme, the bridge attached before the view exists, then the window, signals, page load and
 * loop. on_destroy detaches the bridge and clears the native handles.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "core/path_text.h"
#include "platform/assets.h"
#include "platform/glib_owned.h"
#include "platform/gtk_native.h"
#include "platform/opener.h"
#include "platform/permissions.h"
#include "platform/webkit_bridge.h"

namespace kestrova::platform {

// Each setter returns the builder so calls can be chained. Facilities accumulate in registration
// order, while a later handler or hook replaces an earlier one.
ShellBuilder& ShellBuilder::register_facility(std::unique_ptr<Facility> facility) {
  facilities.push_back(std::move(facility));
  return *this;
}

ShellBuilder& ShellBuilder::set_command_handler(CommandHandler handler) {
  command_handler = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::on_page_loaded(std::function<void(ShellControl&)> hook) {
  page_loaded_hook = std::move(hook);
  return *this;
}

void run_on_main_thread(std::function<void()> fn) {
  GMainContext* main_context = g_main_context_default();
  // True only on a thread that holds the default context, which is the loop's thread while it
  // runs. The job then runs synchronously, before this call returns.
  if (g_main_context_is_owner(main_context)) {
    fn();
    return;
  }
  // Always queued, never g_main_context_invoke: once the loop has ended (the window closed
  // while a task was busy) that would run the job at once on the calling worker, where no GTK
  // or WebKit call may be made. A job queued after the loop simply never runs.
  auto* job = new std::function<void()>(std::move(fn));
  // An idle source at default priority carries the heap function. The context keeps the source
  // once it is attached, and the destroy notify deletes the function after its single run
  // (G_SOURCE_REMOVE). Our reference to the source is dropped on return.
  GlibOwned<GSource, g_source_unref> source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source.get(), main_context);
}

namespace {

constexpr const char* kScheme = "kestrova";
constexpr const char* kOrigin = "kestrova://localhost";

class GtkShell final : public ShellControl {
 public:
  GtkShell(ShellBuilder builder, AppContext context)
      : builder_(std::move(builder)), context_(std::move(context)) {}

  Result<int> run();

  // `body` is run as a function body. The callback lives on the heap until the asynchronous finish
  // takes it over. A script error fails with its message, or "script failed". An undefined result
  // is reported as "null", and any other value as its JSON text.
  void run_script(std::string body, std::function<void(Result<std::string>)> done) override {
    auto* callback = new std::function<void(Result<std::string>)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        native_.view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(Result<std::string>)>> cb(
              static_cast<std::function<void(Result<std::string>)>*>(data));
          GlibError error;
          GlibObject<JSCValue> value(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, out_pointer(error)));
          if (!value) return (*cb)(fail(error_message(error, "script failed")));
          GlibText json(jsc_value_is_undefined(value.get()) ? nullptr : jsc_value_to_json(value.get(), 0));
          (*cb)(std::string(json ? json.get() : "null"));
        },
        callback);
  }

  // The bridge serves as the application handle commands receive. It is null until run has created
  // it.
  AppHandle app() override { return bridge_; }

  std::pair<int, int> window_size() override {
    int width = 0, height = 0;
    gtk_window_get_size(native_.window, &width, &height);
    return {width, height};
  }

  void request_window_size(int width, int height) override { gtk_window_resize(native_.window, width, height); }

  std::string window_title() override {
    const char* title = gtk_window_get_title(native_.window);
    return title ? title : "";
  }

  std::string page_uri() override {
    const char* uri = webkit_web_view_get_uri(native_.view);
    return uri ? uri : "";
  }

  void quit(int exit_code) override {
    // Destroying the window fires on_destroy, which quits the loop, and run then returns this
    // code. If the window is already gone, only the code is stored.
    exit_code_ = exit_code;
    if (native_.window) gtk_widget_destroy(GTK_WIDGET(native_.window));
  }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  void set_icon();
  void send_outside(const char* uri);

  ShellBuilder builder_;
  AppContext context_;
  NativeWindow native_;
  std::shared_ptr<WebKitBridge> bridge_;
  GlibOwned<GMainLoop, g_main_loop_unref> loop_;
  int exit_code_ = 0;
};

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI the bridge does not count as its own origin is refused as not found, and no asset is
  // looked up.
  if (!self->bridge_->is_own_origin(uri)) {
    GlibError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not part of the application"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A missing or empty path is served as "/". Unless "/" is itself a key, find_asset then falls
  // back to "/index.html".
  auto asset = serve_asset(self->context_.assets, path && *path ? path : "/");
  if (!asset) {
    GlibError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, asset.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const gsize size = asset->bytes.size();
  // g_bytes_new copies the data, so the decompressed asset may go out of scope when this function
  // returns.
  GlibBytes bytes(g_bytes_new(asset->bytes.data(), size));
  GlibObject<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GlibObject<WebKitURISchemeResponse> owned_response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  WebKitURISchemeResponse* response = owned_response.get();
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type is set on the response and sent as a header as well. The security policy header is
  // added only when one is configured, and "nosniff" keeps the browser from guessing a different
  // type.
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  if (!self->context_.content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", self->context_.content_security_policy.c_str());
  }
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// A link the user followed out of the page goes to the browser when the opener would admit it.
void GtkShell::send_outside(const char* uri) {
  nlohmann::json args{{"url", uri}};
  // The address is checked as if this window's page had called shell:opener.open_url with it. A
  // failure to open is only printed, because no page call waits for an answer.
  if (check_shell_operation(context_.capability, native_.label, "shell:opener.open_url", args)) return;
  if (auto opened = open_url(uri); !opened) g_printerr("kestrova: %s\n", opened.error().c_str());
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  // Other decisions, such as responses, are left to WebKit's default by returning FALSE.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // Only a navigation within the own origin goes ahead. A new-window request is refused even for
  // the own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->bridge_->is_own_origin(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The window stays on its own page: no other origin, no second window.
  webkit_policy_decision_ignore(decision);
  // Only a navigation the user started by a gesture is passed to the browser. One driven by script
  // is simply dropped.
  if (uri && webkit_navigation_action_is_user_gesture(action)) self->send_outside(uri);
  return TRUE;
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  // On commit the bridge is told a new page is in place. The hook runs on every finished load,
  // reloads included.
  if (event == WEBKIT_LOAD_COMMITTED) self->bridge_->page_committed();
  if (event == WEBKIT_LOAD_FINISHED && self->builder_.page_loaded_hook) self->builder_.page_loaded_hook(*self);
}

void GtkShell::on_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  // The bridge is detached and the handles cleared first, so nothing reaches the dying view.
  // Quitting the loop then lets run return.
  self->bridge_->detach();
  self->native_.window = nullptr;
  self->native_.view = nullptr;
  g_main_loop_quit(self->loop_.get());
}

void GtkShell::set_icon() {
  // Without an icon the window keeps the default. A PNG that fails to decode leaves the default
  // too, and the loader is closed on that path as well.
  if (context_.window_icon_png.empty()) return;
  GlibObject<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader.get(), context_.window_icon_png.data(), context_.window_icon_png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(native_.window, icon);
  } else {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
}

Result<int> GtkShell::run() {
  // Fails when GTK cannot open a display. The message names DISPLAY, or says it is unset.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display ") + (display ? display : "(DISPLAY is not set)"));
  }
  g_set_prgname(context_.identity.product_name.c_str());
  g_set_application_name(context_.identity.product_name.c_str());

  // A data folder of the application's own, so local storage carries over between runs.
  std::string data_dir = join_path_piece(join_path_piece(g_get_user_data_dir(), context_.identity.identifier), "webview");
  std::string cache_dir =
      join_path_piece(join_path_piece(g_get_user_cache_dir(), context_.identity.identifier), "webview");
  GlibObject<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  // Outlives the loop: the view and the scheme handler use it until the window is gone.
  GlibObject<WebKitWebContext> owned_context(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  WebKitWebContext* web_context = owned_context.get();
  // The scheme is registered on the context before any view exists. Marking it secure lets the
  // page count as a secure context.
  webkit_web_context_register_uri_scheme(web_context, kScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);

  native_.label = context_.window.label;
  // The bridge takes the builder's command handler and the facilities, and keeps a reference to
  // native_, whose label is set just above. It is attached to the content manager before the view
  // is created with that manager.
  bridge_ = std::make_shared<WebKitBridge>(kOrigin, context_.capability, std::move(builder_.command_handler),
                                           builder_.facilities, native_);
  GlibObject<WebKitUserContentManager> content(webkit_user_content_manager_new());
  bridge_->attach(content.get());

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content.get(), nullptr));
  // The view now holds its own reference to the content manager, so ours is dropped.
  content.reset();
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  // Scripts may not open windows on their own, and the developer tools are off.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The page is forms and a table of at most a few hundred rows: it draws without GPU layers,
  // whose tiles and buffers cost the page's process far more memory than the page itself.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  native_.window = GTK_WINDOW(window);
  native_.view = WEBKIT_WEB_VIEW(view);
  gtk_window_set_title(native_.window, context_.window.title.c_str());
  gtk_window_set_default_size(native_.window, context_.window.width, context_.window.height);
  // For example, a min_width of 800 keeps the window manager from making the window narrower than
  // 800.
  GdkGeometry hints{};
  hints.min_width = context_.window.min_width;
  hints.min_height = context_.window.min_height;
  gtk_window_set_geometry_hints(native_.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // GTK itself never allocates the page less than this, whatever the window manager does.
  gtk_widget_set_size_request(view, context_.window.min_width, context_.window.min_height);
  set_icon();
  gtk_container_add(GTK_CONTAINER(window), view);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

  // The loop exists before the page loads and the window shows, so on_destroy always has a loop to
  // quit. g_main_loop_run blocks until then.
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  std::string start = std::string(kOrigin) + "/" + context_.window.page;
  webkit_web_view_load_uri(native_.view, start.c_str());
  gtk_widget_show_all(window);
  g_main_loop_run(loop_.get());
  // exit_code_ stays 0 unless quit set it, for example when the user simply closes the window.
  loop_.reset();
  return exit_code_;
}

}  // namespace

Result<int> run_shell(ShellBuilder builder, AppContext context) {
  // The shell lives on this stack frame for the whole run, and every signal handler receives its
  // `this`.
  GtkShell shell(std::move(builder), std::move(context));
  return shell.run();
}

}  // namespace kestrova::platform
