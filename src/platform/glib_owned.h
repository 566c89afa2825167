#pragma once
// Backend-only: GLib, GIO, GTK and WebKit handles owned like any other value, each let go by its
// own function (`g_free`, `g_object_unref`, `g_error_free`, …) when its owner goes out of scope,
// on every path out. Never included outside src/platform/.
#include <glib-object.h>

#include <memory>
#include <string>

namespace kestrova::platform {

// The deleter that calls `Release` on a handle; a null handle is never passed to it.
template <auto Release>
struct GlibRelease {
  template <class T>
  void operator()(T* handle) const {
    Release(handle);
  }
};

template <class T, auto Release>
using GlibOwned = std::unique_ptr<T, GlibRelease<Release>>;

// A text GLib allocated.
using GlibText = GlibOwned<char, g_free>;
// One reference to a GObject (a GFile, a D-Bus connection, a web view's context, …).
template <class T>
using GlibObject = GlibOwned<T, g_object_unref>;
using GlibError = GlibOwned<GError, g_error_free>;
using GlibVariant = GlibOwned<GVariant, g_variant_unref>;
using GlibBytes = GlibOwned<GBytes, g_bytes_unref>;

inline void free_text_list(GSList* list) { g_slist_free_full(list, g_free); }
// A list of texts GLib allocated, each freed with the list.
using GlibTextList = GlibOwned<GSList, free_text_list>;

// Hands a GLib call the `T**` it fills and gives what it put there to `owner` at the end of the
// full expression: `launch(uri, nullptr, out_pointer(error))`. (std::out_ptr, once the compiler
// has it.)
template <class T, class D>
class OutPointer {
 public:
  explicit OutPointer(std::unique_ptr<T, D>& owner) : owner_(owner) {}
  ~OutPointer() { owner_.reset(raw_); }
  OutPointer(const OutPointer&) = delete;
  OutPointer& operator=(const OutPointer&) = delete;
  operator T**() { return &raw_; }

 private:
  std::unique_ptr<T, D>& owner_;
  T* raw_ = nullptr;
};

template <class T, class D>
OutPointer<T, D> out_pointer(std::unique_ptr<T, D>& owner) {
  return OutPointer<T, D>(owner);
}

// The error's message, or `otherwise` when there is no error (or no message).
inline std::string error_message(const GlibError& error, const char* otherwise) {
  return error && error->message ? error->message : otherwise;
}

}  // namespace kestrova::platform
