// What the shell admits and how it finds page files, without a window.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <array>
#include <string>
#include <vector>

#include "app/context.h"
#include "platform/assets.h"
#include "platform/permissions.h"

using namespace kestrova;

// The capability comes from the generated app context. Each case pairs an operation name and its
// JSON arguments with whether the "main" window may run it. For open_url, https, loopback http,
// mailto and tel addresses pass. A file or javascript address, an upper-case "HTTPS" (so the
// scheme match is case-sensitive), a number in place of text and a missing url are all refused.
TEST(ShellPermissions, AdmitsOnlyThePagesOperationsAndAddresses) {
  const auto capability = app::generated_context().capability;
  struct Case {
    const char* name;
    nlohmann::json args;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"shell:event.listen", {{"event", "scan_progress"}}, true},
      {"shell:event.unlisten", {{"event", "scan_progress"}, {"id", 1}}, true},
      {"shell:dialog.open", {{"directory", true}}, true},
      {"shell:dialog.save", nlohmann::json::object(), true},
      {"shell:dialog.message", {{"message", "hi"}}, true},
      {"shell:dialog.confirm", {{"message", "sure?"}}, true},
      {"shell:opener.reveal_item", {{"path", "/tmp"}}, true},
      {"shell:window.set_title", {{"title", "Kestrova — Home"}}, true},
      {"shell:opener.open_url", {{"url", "https://app.plex.tv/auth#?code=1"}}, true},
      {"shell:opener.open_url", {{"url", "http://127.0.0.1:32400/"}}, true},
      {"shell:opener.open_url", {{"url", "mailto:someone@example.org"}}, true},
      {"shell:opener.open_url", {{"url", "tel:+4930123"}}, true},
      {"shell:opener.open_url", {{"url", "file:///etc/passwd"}}, false},
      {"shell:opener.open_url", {{"url", "javascript:alert(1)"}}, false},
      {"shell:opener.open_url", {{"url", "HTTPS://example.org"}}, false},
      {"shell:opener.open_url", {{"url", 5}}, false},
      {"shell:opener.open_url", nlohmann::json::object(), false},
      {"shell:opener.open_path", {{"path", "/tmp/a.mkv"}}, false},
      {"shell:window.set_size", {{"width", 10}}, false},
      {"shell:window.create", nlohmann::json::object(), false},
      {"shell:webview.devtools", nlohmann::json::object(), false},
      {"shell:", nlohmann::json::object(), false},
  };
  for (const auto& c : cases) {
    // check_shell_operation answers no value when the operation is admitted, and the refusal
    // message when it is not.
    auto refusal = platform::check_shell_operation(capability, "main", c.name, c.args);
    if (c.admitted) {
      EXPECT_FALSE(refusal.has_value()) << c.name << " " << c.args.dump();
    } else {
      ASSERT_TRUE(refusal.has_value()) << c.name << " " << c.args.dump();
      // Every refusal, whatever the reason, carries the same text built from the operation name,
      // so the arguments never show in it.
      EXPECT_EQ(*refusal, std::string("Command ") + c.name + " not allowed by ACL");
    }
  }
  // Another window gets nothing, not even what "main" may do.
  EXPECT_TRUE(platform::check_shell_operation(capability, "second", "shell:window.set_title", {{"title", "x"}}));
}

// A "*" matches any run of characters, including none, and the pattern must cover the whole text.
// "a*b*c" matches "a-b-b-c" with the second "*" taking "-b-", but it fails once a "-" trails after
// the last "c". A leading space also fails, and "main" is no prefix match for "main2".
TEST(ShellPermissions, PatternsMatchWholeTexts) {
  EXPECT_TRUE(platform::matches_pattern("https://*", "https://"));
  EXPECT_TRUE(platform::matches_pattern("a*b*c", "a-b-b-c"));
  EXPECT_FALSE(platform::matches_pattern("a*b*c", "a-b-b-c-"));
  EXPECT_FALSE(platform::matches_pattern("https://*", " https://x"));
  EXPECT_TRUE(platform::matches_pattern("*", ""));
  EXPECT_FALSE(platform::matches_pattern("main", "main2"));
}

namespace {

// The text is compressed at quality 5 into a buffer of BrotliEncoderMaxCompressedSize plus 16
// spare bytes. `size` goes in as the capacity and comes back as the written length, so the resize
// trims the buffer to the stream.
std::vector<std::uint8_t> packed(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

}  // namespace

// The lookup tries the exact key first, then the path plus ".html", then the path plus
// "/index.html", and finally "/index.html" as the fallback document. The bytes come back
// decompressed, which is why "/guide" yields the plain text "guide".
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
  // Traced: "/about" has no key, so it gets "/about.html". "/guide" gets "/guide/index.html".
  // "/missing.css" and the empty path both fall through to the document as text/html, not as CSS.
  for (const Case& c : {Case{"/app.js", "/app.js", "text/javascript"}, Case{"/about", "/about.html", "text/html"},
                        Case{"/guide", "/guide/index.html", "text/html"}, Case{"/missing.css", "/index.html", "text/html"},
                        Case{"", "/index.html", "text/html"}}) {
    auto served = platform::serve_asset(assets, c.path);
    ASSERT_TRUE(served.has_value()) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
  EXPECT_EQ(platform::serve_asset(assets, "/guide")->bytes, "guide");
}

TEST(ShellAssets, ContentTypesByExtension) {
  for (auto [key, type] : std::initializer_list<std::pair<const char*, const char*>>{
           {"/index.html", "text/html"},
           {"/assets/index-x.js", "text/javascript"},
           {"/assets/index-x.css", "text/css"},
           {"/kestrova.svg", "image/svg+xml"},
           {"/a.png", "image/png"},
           {"/no-extension", "application/octet-stream"},
           {"/dir.js/file", "application/octet-stream"},
       }) {
    // The type comes from an extension on the last path segment only. "/dir.js/file" has its dot
    // in a folder name, so it gets application/octet-stream.
    EXPECT_EQ(platform::content_type_for(key), type) << key;
  }
}

// The 5000 repeated bytes plus "tail" make a stream longer than a trivial one. Dropping its last 2
// bytes must fail, and so must one extra zero byte after a complete stream, so decompression
// requires the stream to end exactly where the input ends.
TEST(ShellAssets, DamagedOrTruncatedStreamsFail) {
  auto stream = packed(std::string(5000, 'x') + "tail");
  auto truncated = std::vector<std::uint8_t>(stream.begin(), stream.end() - 2);
  EXPECT_FALSE(platform::brotli_decompress(truncated).has_value());
  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(platform::brotli_decompress(trailing).has_value());
  EXPECT_EQ(platform::brotli_decompress(stream).value(), std::string(5000, 'x') + "tail");
}
