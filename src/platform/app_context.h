#pragma once
// The fixed configuration the desktop shell starts with: who the application is, its one
// window, the page's files, what the page may ask of the shell, and the window icon.
// Plain values only; the shell's backends read it, nothing else does.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::platform {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the user's folders of the application
};

struct WindowLayout {
  std::string label;
  std::string title;
  std::string page;  // the asset shown first, e.g. "index.html"
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// One page file, stored as a Brotli stream.
struct EmbeddedAsset {
  std::string_view key;  // "/index.html", "/assets/index-….js"
  std::span<const std::uint8_t> brotli;
};

// The shell operations a window may call, and the addresses the opener may open.
struct Capability {
  std::string window_pattern;          // matched against the window label ("*" wildcards)
  std::set<std::string> operations;    // e.g. "shell:dialog.open"
  std::vector<std::string> url_patterns;  // for "shell:opener.open_url"
};

struct AppContext {
  Identity identity;
  WindowLayout window;
  std::span<const EmbeddedAsset> assets;
  Capability capability;
  std::span<const std::uint8_t> window_icon_png;  // 256 × 256, RGBA
  std::string content_security_policy;  // sent with every page file
};

}  // namespace kestrova::platform
