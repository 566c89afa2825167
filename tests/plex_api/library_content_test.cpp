/*
 * Tests for fetching a library section's content and a show's episodes, against local raw servers
 * that replay canned answers and record each request. fetch_library_content asks the section's
 * allLeaves listing first and moves on to its all listing when that answer is a 404 or a 401. When
 * requests fail outright, it retries through a blocking fallback, and there the Content-Type
 * decides how the body is read. Failures go to an error log that the tests read back, checking
 * that tokens are redacted and IP addresses masked there and in error texts. fetch_show_episodes
 * tries several URL forms, with and without paging and token.
 */
#include "plex_api/library_content.h"

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "logging/error_log.h"
#include "support/server_answers.h"
#include "support/test_tls.h"

namespace kestrova::plex {
namespace {

using namespace std::chrono_literals;
using testing::broken_answer;
using testing::closed_loopback_port;
using testing::error_log_lines;
using testing::request_line;
using testing::http_answer;
using testing::RawHttpServer;
using testing::TestCertificates;
using testing::UnansweredListener;

// 300 ms timeouts keep failing cases fast. The first group sets the regular requests and the
// second the blocking fallback; the empty strings leave both CA files unset.
const LibraryContentSettings kQuick{{300ms, 300ms, ""}, {300ms, ""}};

// Renders a failed Result as "ERR " plus its error, so expected texts cover both outcomes.
std::string written(const Result<JsonText>& value) { return value ? value->text : "ERR " + value.error(); }

class LibraryContent : public ::testing::Test {
 protected:
  testing::TempHome home;
  TestCertificates certificates;
  // Trusts the test authority for both the regular requests and the blocking fallback, which a TLS
  // test server needs on both paths.
  LibraryContentSettings trusting() const {
    LibraryContentSettings settings = kQuick;
    settings.requests.ca_file = settings.blocking.ca_file = certificates.ca_file();
    return settings;
  }
};

// A 404 on allLeaves is no error. The same paging is asked of all, whose answer is returned, and
// nothing is logged.
TEST_F(LibraryContent, AllLeavesNotFoundThenAll) {
  RawHttpServer server({http_answer(404, "no leaves"), http_answer(200, R"({"MediaContainer":{"size":0}})")});
  EXPECT_EQ(written(fetch_library_content(server.address(), "1", std::nullopt, 0, 200, kQuick)),
            R"({"MediaContainer":{"size":0}})");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(request_line(requests[0]),
            "GET /library/sections/1/allLeaves?X-Plex-Container-Start=0&X-Plex-Container-Size=200 HTTP/1.1");
  EXPECT_EQ(request_line(requests[1]), "GET /library/sections/1/all?X-Plex-Container-Start=0&X-Plex-Container-Size=200 HTTP/1.1");
  EXPECT_TRUE(error_log_lines().empty());
}

// The token is percent-encoded in the query, so "a+b" becomes "a%2Bb", but it is sent raw in the
// X-Plex-Token header. A 401 on allLeaves moves on to all just as a 404 does, and the base URL's
// trailing "/" does not double the path's slash.
TEST_F(LibraryContent, ATokenGoesInEveryUrlAndHeader) {
  RawHttpServer server({http_answer(401, ""), http_answer(200, "[]")}, &certificates);
  EXPECT_EQ(written(fetch_library_content(server.url("/"), "2", std::string("a+b"), 400, 50, trusting())), "[]");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(request_line(requests[0]),
            "GET /library/sections/2/allLeaves?X-Plex-Container-Start=400&X-Plex-Container-Size=50&X-Plex-Token=a%2Bb HTTP/1.1");
  EXPECT_EQ(request_line(requests[1]),
            "GET /library/sections/2/all?X-Plex-Container-Start=400&X-Plex-Container-Size=50&X-Plex-Token=a%2Bb HTTP/1.1");
  EXPECT_TRUE(requests[1].ends_with("Connection: close\r\nX-Plex-Token: a+b\r\n\r\n")) << requests[1];
}

// A 2xx body is read by its content, whatever its declared type. XML after leading whitespace is
// converted, and each Video gains an empty Media list. JSON is re-written compactly with sorted
// keys, so {"b":1,"a":[2]} becomes {"a":[2],"b":1}. Any other text, even empty or blank, becomes a
// JSON string.
TEST_F(LibraryContent, HowA2xxBodyIsRead) {
  const std::pair<std::string, std::string> cases[] = {
      {"\n\n  <MediaContainer><Video title=\"a\"/></MediaContainer>", R"({"MediaContainer":{"Metadata":[{"Media":[],"title":"a"}]}})"},
      {"plain text", R"("plain text")"},
      {"", R"("")"},
      {" \n ", R"(" \n ")"},
      {" {\"b\":1,\"a\":[2]} ", R"({"a":[2],"b":1})"},
      {"{\"a\":1} tail", "ERR JSON parse error: trailing characters at line 1 column 9"},
      {"[" + std::string(100000, '[') , "ERR JSON parse error: recursion limit exceeded at line 1 column 128"},
  };
  // Text after a JSON value and nesting past the parser's depth limit (reached at column 128 here)
  // are both errors; each case gets a fresh server with a single answer.
  for (const auto& [body, expected] : cases) {
    RawHttpServer server({http_answer(200, body, {{"Content-Type", "application/json"}})});
    EXPECT_EQ(written(fetch_library_content(server.address(), "1", std::nullopt, 0, 200, kQuick)), expected) << body;
  }
  // Both parse failures are logged under the component name, with the library key and a server
  // address whose IP is masked.
  auto log = error_log_lines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["component"], "fetch_library_content");
  EXPECT_EQ(log[0]["message"], "JSON parse error: trailing characters at line 1 column 9");
  EXPECT_EQ(log[0]["context"]["library_key"], "1");
  EXPECT_TRUE(log[0]["context"]["server"].get<std::string>().starts_with("xxx.xxx.xxx.xxx:")) << log[0];
}

// A real section answer comes back equal to the compact form of the same JSON.
TEST_F(LibraryContent, ARealSectionPassesThroughUnchanged) {
  std::string body = testing::plex_fixture("section_all/plex-api-spec__movies_multipart_multiversion_TRIMMED.json");
  RawHttpServer server({http_answer(200, body)});
  auto value = fetch_library_content(server.address(), "1", std::nullopt, 0, 200, kQuick);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->text, to_compact_json(nlohmann::json::parse(body)));
}

// The two broken answers end the regular attempts, so the third request comes from the blocking
// fallback. A JSON content type, matched regardless of letter case and of parameters such as
// charset, gives the parsed body. An XML type gives the same body back as a JSON string.
TEST_F(LibraryContent, TheBlockingFallbackReadsTheContentType) {
  const std::pair<const char*, const char*> cases[] = {
      {"Application/JSON; charset=utf-8", R"({"MediaContainer":{"Metadata":[]}})"},
      {"application/xml", R"("{\"MediaContainer\":{\"Metadata\":[]}}")"},
  };
  for (const auto& [type, expected] : cases) {
    RawHttpServer server({broken_answer(), broken_answer(), http_answer(200, R"({"MediaContainer":{"Metadata":[]}})", {{"Content-Type", type}})},
                         &certificates);
    EXPECT_EQ(written(fetch_library_content(server.url(), "1", std::nullopt, 0, 200, trusting())), expected) << type;
    EXPECT_EQ(server.requests().size(), 3u);
  }
  // In the fallback, invalid JSON under a JSON content type fails with a "read json error".
  RawHttpServer broken({broken_answer(), broken_answer(), http_answer(200, "{no", {{"Content-Type", "application/json"}})},
                       &certificates);
  EXPECT_TRUE(written(fetch_library_content(broken.url(), "1", std::nullopt, 0, 200, trusting()))
                  .starts_with("ERR read json error: "));
  // Nothing in this test is logged: neither the broken attempts nor the fallback's read error.
  EXPECT_TRUE(error_log_lines().empty());
}

// Against a closed port every attempt fails. The four blocking attempts each log a connection
// error with their attempt number and a URL whose token is redacted. The final error is then
// logged once more, with addresses masked and only the server and library key as context.
TEST_F(LibraryContent, EveryAttemptFailing) {
  const std::string port = std::to_string(closed_loopback_port());
  auto value = fetch_library_content("127.0.0.1:" + port, "1", std::string("s3cret"), 0, 200, kQuick);
  // The final text gives the failure class "connect", the https URL with its full query and the
  // token redacted, then notes that the blocking fallback also failed.
  EXPECT_EQ(written(value), "ERR fetch_library_content failed: connect @ https://127.0.0.1:" + port +
                                "/library/sections/1/all?X-Plex-Container-Start=0&X-Plex-Container-Size=200"
                                "&X-Plex-Token=<redacted> | blocking fallback also failed");
  auto log = error_log_lines();
  ASSERT_EQ(log.size(), 5u);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(log[n]["context"]["attempt"], n);
    EXPECT_TRUE(log[n]["message"].get<std::string>().starts_with("blocking error: could not connect to ")) << log[n];
    EXPECT_TRUE(log[n]["context"]["url"].get<std::string>().ends_with("&X-Plex-Token=<redacted>")) << log[n];
  }
  EXPECT_EQ(log[4]["message"], redact_ip_addresses(value.error()));
  EXPECT_EQ(log[4]["context"], (nlohmann::json{{"server", "xxx.xxx.xxx.xxx:" + port}, {"library_key", "1"}}));
  // The token must appear in no log line at all.
  for (const auto& line : log) EXPECT_EQ(line.dump().find("s3cret"), std::string::npos) << line;
}

// Errors are classed by how the request failed. A listener that never answers gives "timeout", a
// closed port "connect", and a cut TLS answer "request". A token holding CR LF, which cannot go in
// a header, is classed "send error" rather than "connect", even though its port is closed.
TEST_F(LibraryContent, FailureClasses) {
  UnansweredListener unanswered;
  RawHttpServer cut({broken_answer()}, &certificates);
  const std::string closed = "127.0.0.1:" + std::to_string(closed_loopback_port());
  const std::tuple<std::string, std::optional<std::string>, std::string> cases[] = {
      {unanswered.address(), std::nullopt, "timeout @ "},
      {closed, std::nullopt, "connect @ "},
      {cut.url(), std::nullopt, "request @ "},
      {closed, std::string("a\r\nb"), "send error @ "},
  };
  for (const auto& [server, token, start] : cases) {
    auto value = fetch_library_content(server, "1", token, 0, 200, trusting());
    ASSERT_FALSE(value);
    EXPECT_TRUE(value.error().starts_with("fetch_library_content failed: " + start)) << value.error();
  }
}

// Each call tries the paged URL, then the same path without paging. With a token, both forms are
// first tried with the token in the query and then again without it. Six requests are recorded in
// that order, and the last still carries the raw token in a header.
TEST(ShowEpisodes, UrlFormsAndPaging) {
  TestCertificates certificates;
  const FallbackSettings quick{300ms, 300ms, certificates.ca_file()};
  RawHttpServer server({broken_answer()}, &certificates);
  // Both calls fail; the test looks only at the URL forms they tried.
  EXPECT_FALSE(fetch_show_episodes(server.url(), "123", std::nullopt, 0, 200, quick));
  EXPECT_FALSE(fetch_show_episodes(server.url(), "9", std::string("a/b"), 400, 100, quick));
  std::vector<std::string> lines;
  for (const auto& r : server.requests()) lines.push_back(request_line(r));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "GET /library/metadata/123/allLeaves?X-Plex-Container-Start=0&X-Plex-Container-Size=200 HTTP/1.1",
                       "GET /library/metadata/123/allLeaves HTTP/1.1",
                       "GET /library/metadata/9/allLeaves?X-Plex-Container-Start=400&X-Plex-Container-Size=100&X-Plex-Token=a%2Fb HTTP/1.1",
                       "GET /library/metadata/9/allLeaves?X-Plex-Token=a%2Fb HTTP/1.1",
                       "GET /library/metadata/9/allLeaves?X-Plex-Container-Start=400&X-Plex-Container-Size=100 HTTP/1.1",
                       "GET /library/metadata/9/allLeaves HTTP/1.1",
                   }));
  EXPECT_TRUE(server.requests()[5].ends_with("X-Plex-Token: a/b\r\n\r\n"));
}

// Unlike section content, episodes wrap bodies they cannot read: invalid JSON, plain text and an
// empty body come back as {"_raw": body}. XML is converted, with a numeric attribute such as index
// becoming a number and a missing title becoming empty. A 404 is an error carrying its status and
// body. Every answer takes exactly one request.
TEST(ShowEpisodes, Answers) {
  const std::pair<testing::CannedAnswer, std::string> cases[] = {
      {http_answer(200, "[1]"), "[1]"},
      {http_answer(200, " \n{\"b\":1,\"a\":2}"), R"({"a":2,"b":1})"},
      {http_answer(200, "{bad <Video/>"), R"({"_raw":"{bad <Video/>"})"},
      {http_answer(200, "  <MediaContainer><Video index=\"3\"/></MediaContainer>"),
       R"({"MediaContainer":{"Metadata":[{"Media":[],"index":3,"title":""}]}})"},
      {http_answer(200, "plain"), R"({"_raw":"plain"})"},
      {http_answer(200, ""), R"({"_raw":""})"},
      {http_answer(404, "gone"), "ERR HTTP 404 Not Found: gone"},
  };
  for (const auto& [answer, expected] : cases) {
    RawHttpServer server({answer});
    EXPECT_EQ(written(fetch_show_episodes(server.url(), "1", std::nullopt, 0, 200, {300ms, 300ms, ""})), expected);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// Real episode pages come back equal to the compact form of their JSON.
TEST(ShowEpisodes, RealEpisodePagesPassThrough) {
  for (const char* name : {"section_all/plex-api-spec__episodes_type4_page_size10_of3438.json",
                           "section_all/plex-api-spec__episodes_type4_page_offset12_size24_of479.json"}) {
    std::string body = testing::plex_fixture(name);
    RawHttpServer server({http_answer(200, body)});
    auto value = fetch_show_episodes(server.url(), "1", std::nullopt, 0, 200, {300ms, 300ms, ""});
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->text, to_compact_json(nlohmann::json::parse(body))) << name;
  }
}

}  // namespace
}  // namespace kestrova::plex
