// The floor of the window's memory: a bare GTK 3 window of the application's size holding a
// WebKitGTK web view that shows an empty page, nothing else. Once the page has loaded and the
// window has been still for a moment, prints one JSON line with the PSS of this process and of
// every process below it (WebKit's web and network processes), then closes.
// Run by kestrova_window_measure, or by hand under a display:
//   xvfb-run -a dbus-run-session -- build/kestrova_bare_window
#include <unistd.h>

#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "window/process_memory.h"

namespace {

// How long the window stays still before its memory is read, as the application's measure waits.
constexpr guint kSettleMs = 3000;

gboolean report_and_quit(gpointer) {
  const auto memories = kestrova::bench::tree_memory(getpid());
  const nlohmann::json line = {{"pss_kb", kestrova::bench::total_pss_kb(memories)},
                               {"processes", kestrova::bench::describe(memories)}};
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) g_timeout_add(kSettleMs, report_and_quit, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "kestrova_bare_window: no display\n");
    return 101;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1300, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><head><title>bare</title></head><body></body></html>",
                            "about:blank");
  gtk_main();
  return 0;
}
