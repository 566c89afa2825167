// The page inside the executable is the page that was built, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/context.h"
#include "platform/assets.h"

namespace fs = std::filesystem;
using namespace kestrova;

namespace {

// Reads the whole file as raw bytes. Binary mode keeps line endings as they are, so the comparison
// with the decompressed assets is byte for byte.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(EmbeddedPage, EveryAssetEqualsItsBuiltFileAndEveryFileIsEmbedded) {
  const fs::path dist = KESTROVA_PAGE_DIST;
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    // Each key is the path under the folder with forward slashes and a leading slash, e.g.
    // dist/assets/app.js becomes "/assets/app.js".
    if (entry.is_regular_file()) on_disk.insert(std::string("/").append(fs::relative(entry.path(), dist).generic_string()));
  }
  std::set<std::string> embedded;
  for (const auto& asset : app::embedded_page_assets()) {
    embedded.insert(std::string(asset.key));
    auto bytes = platform::brotli_decompress(asset.brotli);
    ASSERT_TRUE(bytes.has_value()) << asset.key << ": " << bytes.error();
    // substr(1) drops the leading slash, because joining dist with an absolute path would replace
    // dist instead of appending to it.
    EXPECT_EQ(*bytes, read_file(dist / std::string(asset.key).substr(1))) << asset.key;
  }
  // Set equality catches both an asset with no built file and a built file that was never
  // embedded.
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(embedded.contains("/index.html"));
}

TEST(EmbeddedPage, ServesThePageTypesAndAnswersUnknownPathsWithTheDocument) {
  const auto assets = app::embedded_page_assets();
  const std::string document = read_file(fs::path(KESTROVA_PAGE_DIST) / "index.html");
  // The root, the document's own key, an extensionless name, a missing script and a client-side
  // route must all come back as index.html.
  for (const char* path : {"/", "/index.html", "/index", "/no/such/file.js", "/settings"}) {
    auto served = platform::serve_asset(assets, path);
    ASSERT_TRUE(served.has_value()) << path;
    EXPECT_EQ(served->key, "/index.html") << path;
    EXPECT_EQ(served->content_type, "text/html") << path;
    EXPECT_EQ(served->bytes, document) << path;
  }
  for (const auto& asset : assets) {
    auto served = platform::serve_asset(assets, asset.key);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, asset.key);
    EXPECT_NE(served->content_type, "application/octet-stream") << asset.key;
  }
}

TEST(EmbeddedPage, ContextCarriesIdentityWindowAndIcon) {
  auto context = app::generated_context();
  EXPECT_EQ(context.identity.product_name, "kestrova");
  EXPECT_EQ(context.identity.version, "0.1.0");
  EXPECT_EQ(context.identity.identifier, "com.varnholt.kestrova");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "kestrova");
  EXPECT_EQ(std::pair(context.window.width, context.window.height), std::pair(1300, 800));
  EXPECT_EQ(std::pair(context.window.min_width, context.window.min_height), std::pair(1300, 600));
  // PNG signature, 256 × 256, 8-bit RGBA (colour type 6) in the header chunk.
  const auto icon = context.window_icon_png;
  // 33 bytes cover the 8-byte signature and the whole header chunk (length, type, 13 data bytes,
  // checksum), so every index read below is in range.
  ASSERT_GT(icon.size(), 33u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.data()) + 1, 3), "PNG");
  // Reads four bytes as a big-endian number: bytes 00 00 01 00 give 256.
  auto be32 = [&](std::size_t at) { return (icon[at] << 24) | (icon[at + 1] << 16) | (icon[at + 2] << 8) | icon[at + 3]; };
  // The width sits at offset 16 and the height at 20, after the signature, chunk length and chunk
  // type. The bit depth and colour type follow at 24 and 25.
  EXPECT_EQ(be32(16), 256);
  EXPECT_EQ(be32(20), 256);
  EXPECT_EQ(icon[24], 8);
  EXPECT_EQ(icon[25], 6);
}
