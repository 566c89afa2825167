/*
 * Serves the page's embedded files. A request path is matched to an asset by trying several keys
 * in turn, ending with the root HTML document. The asset's Brotli stream is decompressed in 64 KiB
 * chunks, and its content type is taken from the key's extension. serve_asset runs these steps in
 * that order and adds the asset key to any decoding error.
 */
#include <brotli/decode.h>

#include <array>
#include <utility>

#include "core/path_text.h"
#include "platform/assets.h"

namespace kestrova::platform {
namespace {

// A linear scan where the first asset with an exactly equal key wins, so with duplicate keys the
// earlier entry is served.
const EmbeddedAsset* find_key(std::span<const EmbeddedAsset> assets, std::string_view key) {
  for (const auto& asset : assets) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  std::string key(path);
  if (auto* found = find_key(assets, key)) return found;
  if (auto* found = find_key(assets, key + ".html")) return found;
  if (auto* found = find_key(assets, key + "/index.html")) return found;
  // Any path that matches nothing falls back to the root document. For example, "/settings" tries
  // "/settings", "/settings.html" and "/settings/index.html", then "/index.html". The result is
  // null only when "/index.html" is absent as well.
  return find_key(assets, "/index.html");
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain"},
  }};
  // A key with no extension compares as "", which no table entry matches. That key, like any
  // extension absent from the table, gets the generic binary type.
  auto ext = path_extension(key).value_or("");
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(std::span<const std::uint8_t> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return fail("out of memory");
  std::string out;
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  // The result starts as "needs more output" so the loop runs at least once. Each pass hands the
  // decoder a fresh 64 KiB buffer and repeats while that buffer came back full.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Only the bytes the decoder actually wrote are appended, which is the chunk size minus what
    // is left in avail_out.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  // The whole stream was given at once, so a truncated stream ends with "needs more input" and
  // fails here. Bytes left over after the stream's end leave avail_in above zero and fail too. The
  // decoder state is already destroyed on both paths.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return fail("damaged Brotli stream");
  return out;
}

Result<ServedAsset> serve_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  const EmbeddedAsset* asset = find_asset(assets, path);
  if (!asset) return fail("no page asset for " + std::string(path));
  auto bytes = brotli_decompress(asset->brotli);
  // The message names the asset, for example "damaged Brotli stream in /app.js".
  if (!bytes) return fail(bytes.error() + " in " + std::string(asset->key));
  return ServedAsset{std::string(asset->key), std::string(content_type_for(asset->key)), std::move(*bytes)};
}

}  // namespace kestrova::platform
