/*
 * The opener facility on GIO. "open_url" hands an address to the desktop's default handler.
 * "reveal_item" asks the file manager, over the session D-Bus, to show the items. When there is no
 * bus or the call fails, it opens the folder holding the first item instead. Every outcome reaches
 * the page through the AnswerFn, in the D-Bus case later, from the reply callback. The
 * link-routing page script is installed only when the options ask for it.
 */
#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/glib_owned.h"
#include "platform/gtk_native.h"
#include "platform/opener.h"
#include "platform/page_scripts.h"

namespace kestrova::platform {
namespace {

// Takes "path" first, then each string in "paths", and skips anything that is not a string. For
// example, {"path":"/a","paths":["/b",3]} gives ["/a","/b"].
std::vector<std::string> paths_of(const nlohmann::json& args) {
  std::vector<std::string> paths;
  if (!args.is_object()) return paths;
  if (auto it = args.find("path"); it != args.end() && it->is_string()) paths.push_back(it->get<std::string>());
  if (auto it = args.find("paths"); it != args.end() && it->is_array()) {
    for (const auto& p : *it) {
      if (p.is_string()) paths.push_back(p.get<std::string>());
    }
  }
  return paths;
}

std::string uri_of(const std::string& path) {
  GlibObject<GFile> file(g_file_new_for_path(path.c_str()));
  GlibText uri(g_file_get_uri(file.get()));
  // When GIO yields no URI the result is empty text, which is then passed on as is.
  return uri ? uri.get() : "";
}

// Without a file manager on the bus, open the folder that holds the first item.
Result<void> open_parent_folder(const std::string& path) {
  // g_path_get_dirname maps "/home/u/a.txt" to "/home/u", and a bare name such as "a.txt" to ".".
  GlibText parent(g_path_get_dirname(path.c_str()));
  return open_url(uri_of(parent.get()));
}

struct RevealJob {
  std::string first_path;
  AnswerFn answer;
};

void reveal_items(const std::vector<std::string>& paths, AnswerFn answer) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& path : paths) g_variant_builder_add(&uris, "s", uri_of(path).c_str());
  // The job must outlive this call until the asynchronous reply arrives, so it goes on the heap.
  // Whichever path answers takes ownership and frees it. paths.front() relies on the caller having
  // rejected an empty list.
  auto* job = new RevealJob{paths.front(), std::move(answer)};
  GlibObject<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    g_variant_builder_clear(&uris);
    std::unique_ptr<RevealJob> owned(job);
    auto opened = open_parent_folder(owned->first_path);
    owned->answer(opened ? CommandAnswer{true, "null"} : CommandAnswer{false, opened.error()});
    return;
  }
  // ShowItems takes the item URIs and an empty startup id. A 5000 ms timeout bounds the wait. A
  // timeout, an error or no file manager on the bus all lead to the parent-folder fallback.
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Owning the job from the first line frees it on both returns below.
        std::unique_ptr<RevealJob> job(static_cast<RevealJob*>(data));
        GlibError error;
        GlibVariant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out_pointer(error)));
        if (reply) {
          job->answer(CommandAnswer{true, "null"});
          return;
        }
        auto opened = open_parent_folder(job->first_path);
        job->answer(opened ? CommandAnswer{true, "null"} : CommandAnswer{false, opened.error()});
      },
      job);
}

class GioOpenerFacility final : public Facility {
 public:
  explicit GioOpenerFacility(OpenerOptions options) : options_(options) {}

  std::string_view name() const override { return "opener"; }
  std::string page_script() const override { return options_.route_links ? kLinkRoutingScript : ""; }

  void call(std::string_view operation, const nlohmann::json& arguments, NativeWindow&, AnswerFn answer) override {
    if (operation == "open_url") {
      // The capability has already matched the address against the admitted patterns.
      auto opened = open_url(arguments["url"].get<std::string>());
      // "null" is the compact JSON answer for success without a value.
      return answer(opened ? CommandAnswer{true, "null"} : CommandAnswer{false, opened.error()});
    }
    if (operation == "reveal_item") {
      auto paths = paths_of(arguments);
      if (paths.empty()) return answer(CommandAnswer{false, "shell:opener.reveal_item needs a path"});
      return reveal_items(paths, std::move(answer));
    }
    // Any other operation name is answered with an error text, not dropped, so the page's call
    // always settles.
    answer(CommandAnswer{false, "Command shell:opener." + std::string(operation) + " not found"});
  }

 private:
  OpenerOptions options_;
};

}  // namespace

Result<void> open_url(std::string_view url) {
  GlibError error;
  std::string text(url);
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, out_pointer(error))) {
    // The error text reads "Failed to open <address>: <GIO message>", or "unknown error" when GIO
    // gave no message.
    return fail("Failed to open " + text + ": " + error_message(error, "unknown error"));
  }
  return {};
}

std::unique_ptr<Facility> make_opener_facility(OpenerOptions options) {
  return std::make_unique<GioOpenerFacility>(options);
}

}  // namespace kestrova::platform
