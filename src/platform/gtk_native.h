#pragma once
// Backend-only: what the GTK backends share. Never included outside src/platform/.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/window.h"

namespace kestrova::platform {

struct NativeWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string label;
};

// Runs `fn` on the interface thread: at once when called there while the loop runs, otherwise
// queued for the loop (never on the calling thread).
void run_on_main_thread(std::function<void()> fn);

}  // namespace kestrova::platform
