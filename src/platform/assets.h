#pragma once
// Serving the page's embedded files by path.
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/app_context.h"

namespace kestrova::platform {

struct ServedAsset {
  std::string key;           // the key that was found
  std::string content_type;  // by the key's extension
  std::string bytes;         // decompressed
};

// The asset for a request path: the path itself, then path + ".html", then path + "/index.html",
// and finally "/index.html", so that a path matching nothing gets the HTML document.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

// "text/html", "text/javascript", "text/css", "image/svg+xml", … ; unknown: "application/octet-stream".
std::string_view content_type_for(std::string_view key);

Result<std::string> brotli_decompress(std::span<const std::uint8_t> stream);

// Fails only when nothing matches and there is no "/index.html" either, or the stream is damaged.
Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

}  // namespace kestrova::platform
