#pragma once
// Backend-only: what the GTK backends share. Never included outside src/platform/.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>
#include <set>
#include <string>

#include "platform/window.h"

namespace kestrova::platform {

// The paths the save dialog gave in this run: the only ones the page may have written.
class ChosenSavePaths {
 public:
  void add(std::string path) {
    std::lock_guard lock(mutex_);
    paths_.insert(std::move(path));
  }
  bool contains(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return paths_.contains(path);
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

struct NativeWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string label;
  ChosenSavePaths chosen_save_paths;
};

// Runs `fn` on the interface thread: at once when called there while the loop runs, otherwise
// queued for the loop (never on the calling thread).
void run_on_main_thread(std::function<void()> fn);

}  // namespace kestrova::platform
