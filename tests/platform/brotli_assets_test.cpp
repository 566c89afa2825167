// How the shell finds page files and unpacks them, without a window.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <array>
#include <string>
#include <vector>

#include "platform/assets.h"

using namespace kestrova;

namespace {

// Compresses text with Brotli at quality 5 and the default window, so the tests can hand real
// streams to the asset code.
std::vector<std::uint8_t> packed(const std::string& text) {
  // The buffer is sized from the encoder's worst-case bound plus 16 spare bytes, so the compressed
  // form of any input fits.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  // size goes in as the buffer capacity and comes back as the number of bytes written, which the
  // resize below then trims to.
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

}  // namespace

// Each case maps a requested path to the asset key served and its content type. "/about" has no
// asset, so "/about.html" is tried next. "/guide" resolves to "/guide/index.html". An unknown path
// or an empty one falls back to the "/index.html" document, served as text/html.
TEST(ShellAssets, LookupTriesThePathThenHtmlThenFolderIndexThenTheDocument) {
  const auto doc = packed("<!doctype html>"), about = packed("about"), guide = packed("guide"), js = packed("js");
  const std::array<platform::EmbeddedAsset, 4> assets{{
      {"/index.html", doc},
      {"/about.html", about},
      {"/guide/index.html", guide},
      {"/app.js", js},
  }};
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  for (const Case& c : {Case{"/app.js", "/app.js", "text/javascript"}, Case{"/about", "/about.html", "text/html"},
                        Case{"/guide", "/guide/index.html", "text/html"}, Case{"/missing.css", "/index.html", "text/html"},
                        Case{"", "/index.html", "text/html"}}) {
    auto served = platform::serve_asset(assets, c.path);
    ASSERT_TRUE(served.has_value()) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
  // The served bytes are the unpacked text, not the compressed stream.
  EXPECT_EQ(platform::serve_asset(assets, "/guide")->bytes, "guide");
}

TEST(ShellAssets, ContentTypesByExtension) {
  // The type comes from the extension of the last path segment only, so "/dir.js/file", whose
  // ".js" belongs to a folder, gets the generic binary type.
  for (auto [key, type] : std::initializer_list<std::pair<const char*, const char*>>{
           {"/index.html", "text/html"},
           {"/assets/index-x.js", "text/javascript"},
           {"/assets/index-x.css", "text/css"},
           {"/kestrova.svg", "image/svg+xml"},
           {"/a.png", "image/png"},
           {"/no-extension", "application/octet-stream"},
           {"/dir.js/file", "application/octet-stream"},
       }) {
    EXPECT_EQ(platform::content_type_for(key), type) << key;
  }
}

// Decompression accepts only a stream that ends exactly where the Brotli stream ends. Dropping the
// last two bytes or adding one zero byte both give no value, while the intact stream gives back
// all 5004 characters.
TEST(ShellAssets, DamagedOrTruncatedStreamsFail) {
  auto stream = packed(std::string(5000, 'x') + "tail");
  auto truncated = std::vector<std::uint8_t>(stream.begin(), stream.end() - 2);
  EXPECT_FALSE(platform::brotli_decompress(truncated).has_value());
  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(platform::brotli_decompress(trailing).has_value());
  EXPECT_EQ(platform::brotli_decompress(stream).value(), std::string(5000, 'x') + "tail");
}
