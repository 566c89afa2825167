/*
 * Checks how Plex poster images are fetched and cached on disk. thumbnail_cache_names gives each
 * image a preferred and a second file name, and image_url_candidates lists the URLs tried in
 * order. The remaining tests run full fetches against a RawHttpServer that replays canned answers
 * in order and records every request. Each test works inside a TempHome, and the cache lands under
 * that home's path. The tests also cover content checks on answers, token redaction in errors and
 * a body that ends early.
 */
#include "plex_api/poster_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base64.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"
#include "support/test_tls.h"

namespace kestrova::plex {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::http_answer;
using testing::RawHttpServer;
using testing::TempHome;
using testing::TestCertificates;

// Short bodies of bytes with the leading bytes each type is tested with, padded with filler text.
// A fetch accepts them only when the Content-Type also names an image.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + "pixels";
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";

// Builds a 200 answer with the given body and Content-Type, JPEG by default.
testing::CannedAnswer image_answer(const std::string& bytes, const std::string& type = "image/jpeg") {
  return http_answer(200, bytes, {{"Content-Type", type}});
}

// The folder where the fetcher stores images, relative to the test's temporary home.
fs::path cache_folder(const TempHome& home) { return home.path() / ".cache" / "kestrova" / "thumbnails"; }

TEST(PosterCache, CacheNames) {
  struct Case {
    const char* server;
    const char* path;
    const char* preferred;
    const char* second;
  };
  // For a /library/metadata/<id>/ path, art or thumb alike, the preferred name is the host plus
  // "_rk_" plus the id. It drops scheme and port, so http and https share it. Any other path, or
  // an empty id, reuses the second name, which is the whole server URL plus path. In both names
  // each character other than an ASCII letter or digit becomes one underscore, so "é" gives one
  // and the trailing "/" of the server adds a third underscore.
  const Case cases[] = {
      {"http://192.168.1.20:32400/", "/library/metadata/4567/thumb/89", "192_168_1_20_rk_4567",
       "http___192_168_1_20_32400___library_metadata_4567_thumb_89"},
      {"https://192.168.1.20:32400", "/library/metadata/4567/thumb/89", "192_168_1_20_rk_4567",
       "https___192_168_1_20_32400__library_metadata_4567_thumb_89"},
      {"http://h:32400", "/library/parts/12/file.jpg", "http___h_32400__library_parts_12_file_jpg",
       "http___h_32400__library_parts_12_file_jpg"},
      {"http://h:32400", "/library/metadata/4567/art/89", "h_rk_4567", "http___h_32400__library_metadata_4567_art_89"},
      {"http://hé.lan:32400", "/library/metadata/1/thumb/2", "h__lan_rk_1", "http___h__lan_32400__library_metadata_1_thumb_2"},
      {"http://h", "/library/metadata/../../x/thumb/1", "h_rk___", "http___h__library_metadata_______x_thumb_1"},
      {"http://h", "/library/metadata/a\\b~c/thumb/1", "h_rk_a_b_c", "http___h__library_metadata_a_b_c_thumb_1"},
      {"http://h", "/library/metadata//thumb", "http___h__library_metadata__thumb", "http___h__library_metadata__thumb"},
  };
  for (const auto& c : cases) {
    auto names = thumbnail_cache_names(c.server, c.path);
    EXPECT_EQ(names.preferred, c.preferred) << c.server << c.path;
    EXPECT_EQ(names.second, c.second) << c.server << c.path;
  }
}

TEST(PosterCache, CandidateUrls) {
  const std::string thumb = "/library/metadata/4567/thumb/89";
  const std::string transcode = "/photo/:/transcode?width=300&height=450&url=%2Flibrary%2Fmetadata%2F4567%2Fthumb%2F0";
  // Order is the direct path, then the transcoder with width 300 and height 450, first over http
  // and then over https. The transcoder's url parameter points at thumb/0 of the same item.
  EXPECT_EQ(image_url_candidates("http://h:32400/", thumb, std::nullopt),
            (std::vector<std::string>{"http://h:32400" + thumb, "http://h:32400" + transcode, "https://h:32400" + thumb,
                                      "https://h:32400" + transcode}));
  // The token is percent-encoded ("t&k" becomes "t%26k"). For the transcoder it also goes inside
  // the encoded inner URL, where it is encoded twice, giving "t%2526k".
  EXPECT_EQ(image_url_candidates("http://h:32400", thumb, "t&k"),
            (std::vector<std::string>{
                "http://h:32400" + thumb + "?X-Plex-Token=t%26k",
                "http://h:32400" + transcode + "%3FX-Plex-Token%3Dt%2526k&X-Plex-Token=t%26k",
                "https://h:32400" + thumb + "?X-Plex-Token=t%26k",
                "https://h:32400" + transcode + "%3FX-Plex-Token%3Dt%2526k&X-Plex-Token=t%26k",
            }));
  // An https server gets no http candidates, and a /library/parts path gets no transcoder URL. An
  // empty token is still appended.
  EXPECT_EQ(image_url_candidates("https://h", "/library/parts/1/f.jpg", ""),
            (std::vector<std::string>{"https://h/library/parts/1/f.jpg?X-Plex-Token="}));
  // A path that already holds a query gets no transcoder candidate.
  EXPECT_EQ(image_url_candidates("https://h", "/library/metadata/4567/art/89?x=1", std::nullopt),
            (std::vector<std::string>{"https://h/library/metadata/4567/art/89?x=1"}));
}

TEST(PosterCache, FetchesCachesAndAnswersFromTheCache) {
  TempHome home;
  // The first answer is a 404 for the direct path, so the second request, to the transcoder,
  // returns the image.
  RawHttpServer server({http_answer(404, "no"), image_answer(kJpeg)});
  const std::string image = "/library/metadata/4567/thumb/89";
  auto answer = call_command("fetch_plex_image", {{"serverUrl", server.url("/")}, {"imagePath", image}, {"token", "tok"}});
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(answer.body, "\"data:image/jpeg;base64," + base64_encode(kJpeg) + "\"");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            "GET " + image + "?X-Plex-Token=tok HTTP/1.1\r\n"
            "Host: " + server.address() + "\r\n"
            "X-Plex-Client-Identifier: Kestrova\r\n"
            "X-Plex-Product: Kestrova\r\n"
            "X-Plex-Version: 1.0.0\r\n"
            "X-Plex-Device-Name: Kestrova\r\n"
            "X-Plex-Device: Kestrova\r\n"
            "X-Plex-Platform: linux\r\n"
            "X-Plex-Platform-Version: 1.0.0\r\n"
            "Accept: image/*\r\n"
            "X-Plex-Token: tok\r\n"
            "\r\n");
  // The token is inside the encoded inner URL and also in the outer query.
  EXPECT_EQ(testing::request_target(requests[1]),
            "/photo/:/transcode?width=300&height=450&url=%2Flibrary%2Fmetadata%2F4567%2Fthumb%2F0%3FX-Plex-Token%3Dtok"
            "&X-Plex-Token=tok");
  EXPECT_EQ(testing::read_file(cache_folder(home) / "127_0_0_1_rk_4567.jpg"), kJpeg);
  // Only the preferred name is written, not the second one.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache_folder(home)), fs::directory_iterator()), 1);

  // The same item by another address form of the host: from the cache, no request.
  auto again = call_command("fetch_plex_image", {{"serverUrl", "https://127.0.0.1:1"}, {"imagePath", "/library/metadata/4567/art/2"}});
  ASSERT_TRUE(again.ok) << again.body;
  EXPECT_EQ(again.body, answer.body);
  // The count stays at two, so the art path of rating key 4567 was answered from the file the
  // thumb fetch wrote.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(PosterCache, TheSecondNameFillsThePreferredOne) {
  TempHome home;
  const std::string server = "http://127.0.0.1:1";
  const std::string image = "/library/metadata/7/thumb/1";
  fs::create_directories(cache_folder(home));
  // Nothing listens on port 1, so the answer can only come from this file stored under the second
  // name.
  testing::write_file(cache_folder(home) / (thumbnail_cache_names(server, image).second + ".jpg"), kPng);
  auto answer = call_command("fetch_plex_image", {{"serverUrl", server}, {"imagePath", image}});
  ASSERT_TRUE(answer.ok) << answer.body;
  // A cached file is answered as image/jpeg even though its bytes are the PNG sample.
  EXPECT_EQ(answer.body, "\"data:image/jpeg;base64," + base64_encode(kPng) + "\"");
  EXPECT_EQ(testing::read_file(cache_folder(home) / "127_0_0_1_rk_7.jpg"), kPng);
}

TEST(PosterCache, OnlyImagesAreCached) {
  TempHome home;
  TestCertificates certificates;
  const std::string html = "<html>please sign in</html>";
  struct Case {
    std::vector<testing::CannedAnswer> answers;
    std::string error;
  };
  // Each answer must be a 200 whose Content-Type and body both look like an image. HTML sent as
  // image/jpeg fails, and so do JPEG bytes sent as text/plain. The error of the last attempt is
  // the one returned.
  const Case cases[] = {
      {{http_answer(404, "")}, "Image request failed with status: 404 Not Found"},
      {{image_answer(html, "text/html")}, "Image request failed: the answer is not a JPEG, PNG or WebP image"},
      {{image_answer(html, "image/jpeg")}, "Image request failed: the answer is not a JPEG, PNG or WebP image"},
      {{image_answer(kJpeg, "text/plain")}, "Image request failed: the answer is not a JPEG, PNG or WebP image"},
  };
  for (const auto& c : cases) {
    // The server speaks TLS, so the https base URL yields only two candidates, and ca_file lets
    // the fetch trust the test certificates.
    RawHttpServer server(c.answers, &certificates);
    ImageSettings settings;
    settings.ca_file = certificates.ca_file();
    auto answer = fetch_plex_image(server.url(), "/library/metadata/4567/thumb/89", std::nullopt, settings);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(server.requests().size(), 2u) << "https only: the direct path and the transcoder";
    EXPECT_FALSE(fs::exists(cache_folder(home)));
  }
  // An upper-case "IMAGE/webp" is still taken, so the type check ignores case.
  RawHttpServer webp({image_answer(std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "IMAGE/webp")}, &certificates);
  ImageSettings settings;
  settings.ca_file = certificates.ca_file();
  EXPECT_TRUE(fetch_plex_image(webp.url(), "/library/parts/1/f", std::nullopt, settings));
}

TEST(PosterCache, FailuresNeverShowTheToken) {
  TempHome home;
  const std::string token = "p@ss word";
  // The port is closed, so every candidate fails to connect and the error names the last URL
  // tried, an https one.
  const std::string server = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port());
  auto answer = call_command("fetch_plex_image", {{"serverUrl", server}, {"imagePath", "/library/metadata/1/thumb/2"}, {"token", token}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.body.starts_with("Failed to fetch image: could not connect to https://")) << answer.body;
  // Both copies of the token, the encoded inner one and the outer one, are replaced by
  // "<redacted>". Neither the raw nor the percent-encoded token appears anywhere.
  EXPECT_NE(answer.body.find("%3FX-Plex-Token%3D<redacted>&X-Plex-Token=<redacted>"), std::string::npos) << answer.body;
  EXPECT_EQ(answer.body.find("p@ss"), std::string::npos);
  EXPECT_EQ(answer.body.find("p%40ss"), std::string::npos);

  // The explicit length of 22 keeps the embedded NUL in the string. The path is rejected with its
  // own message before any connection is tried.
  auto nul = call_command("fetch_plex_image", {{"serverUrl", server}, {"imagePath", std::string("/library/metadata/1\0/x", 22)}});
  ASSERT_FALSE(nul.ok);
  EXPECT_EQ(nul.body, "Invalid image path: it contains a NUL byte");
}

}  // namespace
}  // namespace kestrova::plex

namespace kestrova::plex {
namespace {

// The answer promises 100 bytes of body but sends three and closes. The read failure is reported
// with the URL that was read.
TEST(PosterCache, ABodyCutShortEndsTheFetch) {
  testing::TempHome home;
  testing::RawHttpServer server(
      {{"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 100\r\nConnection: close\r\n\r\n\xFF\xD8\xFF", false}});
  auto answer = fetch_plex_image(server.url(), "/library/metadata/4567/thumb/89", std::nullopt);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Failed to read image data: could not read the answer from " + server.url() +
                                         "/library/metadata/4567/thumb/89: "))
      << answer.error();
  // A failed body read ends the fetch, so the transcoder URL is never requested.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace kestrova::plex
