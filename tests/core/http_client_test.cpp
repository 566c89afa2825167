/*
 * Drives perform against in-process raw servers and listeners on loopback, checking the exact
 * bytes sent and the status, body and headers read back. Every failure is checked for its
 * FailureKind and its text. In those texts, token query values and caller-named secrets must
 * appear as <redacted>, even when percent-encoded inside another query value. Further cases cover
 * the body cap, the absence of redirect following, TLS verification against a given CA file and
 * host name, and the status_text and percent_encode helpers.
 */
#include "core/http_client.h"

#include <gtest/gtest.h>

#include "core/secret_text.h"
#include "core/url_text.h"
#include "support/raw_http_server.h"
#include "support/test_tls.h"

namespace kestrova::http {
namespace {

using namespace std::chrono_literals;
using testing::closed_loopback_port;
using testing::http_answer;
using testing::RawHttpServer;
using testing::TestCertificates;
using testing::UnansweredListener;

// Builds a plain http URL on the IPv4 loopback; it is used for the closed port, where no server
// object exists to hand out its own url.
std::string loopback(std::uint16_t port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

TEST(HttpClient, SendsHeadersInOrderWithRepeatsAndEmptyValues) {
  RawHttpServer server({http_answer(200, "fine", {{"X-Answer", "yes"}})});
  Request request;
  request.url = server.url("/library/sections?a=1");
  request.user_agent = "Kestrova/0.1.0";
  request.headers = {{"Accept", "application/json"},
                     {"Accept", "application/json, application/xml;q=0.9"},
                     {"Accept-Encoding", "identity"},
                     {"Connection", "close"},
                     {"X-Plex-Token", ""}};
  auto answer = perform(request);
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "fine");
  EXPECT_EQ(answer->header("x-answer"), "yes");
  ASSERT_EQ(server.requests().size(), 1u);
  // The expected request pins the header order and keeps the repeated Accept as two separate
  // lines. An empty value is written as the name and a colon with nothing after it.
  EXPECT_EQ(server.requests()[0],
            "GET /library/sections?a=1 HTTP/1.1\r\n"
            "Host: " + server.address() + "\r\n"
            "User-Agent: Kestrova/0.1.0\r\n"
            "Accept: application/json\r\n"
            "Accept: application/json, application/xml;q=0.9\r\n"
            "Accept-Encoding: identity\r\n"
            "Connection: close\r\n"
            "X-Plex-Token:\r\n"
            "\r\n");
}

TEST(HttpClient, AddsNoHeaderOfItsOwn) {
  RawHttpServer server({http_answer(204, "")});
  Request request;
  request.url = server.url("/x");
  ASSERT_TRUE(perform(request));
  // Only the request line and Host are expected: no User-Agent when none is set, and no Accept or
  // other header added by the client.
  EXPECT_EQ(server.requests().at(0), "GET /x HTTP/1.1\r\nHost: " + server.address() + "\r\n\r\n");
}

TEST(HttpClient, PostsTheBodyAsGiven) {
  RawHttpServer server({http_answer(201, "{}")});
  Request request;
  request.method = Method::Post;
  request.url = server.url("/api/v2/pins?strong=true");
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::string(2000, 'b');  // large enough that libcurl would otherwise wait for "100 Continue"
  auto answer = perform(request);
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 201);
  const std::string sent = server.requests().at(0);
  EXPECT_TRUE(sent.starts_with("POST /api/v2/pins?strong=true HTTP/1.1\r\n")) << sent;
  EXPECT_NE(sent.find("Content-Length: 2000\r\n"), std::string::npos);
  // No Expect line may appear: the 2000-byte body follows the headers directly, which the
  // ends_with check below confirms byte for byte.
  EXPECT_EQ(sent.find("Expect:"), std::string::npos);
  EXPECT_TRUE(sent.ends_with("\r\n\r\n" + std::string(2000, 'b')));
}

TEST(HttpClient, RefusesControlCharactersBeforeAnythingIsSent) {
  RawHttpServer server({http_answer(200, "")});
  struct Case {
    Header header;
    std::optional<std::string> user_agent;
    std::string text;
  };
  const std::string url = server.url("/x?X-Plex-Token=abc");
  // The expected texts quote the URL with the token query value already redacted, so refusals are
  // redacted just as connection failures are.
  const std::string prefix = "request to " + server.url("/x?X-Plex-Token=<redacted>") + " not sent: ";
  const Case cases[] = {
      {{"X-Plex-Token", "abc\r\nX-Evil: 1"}, std::nullopt, prefix + "header X-Plex-Token holds a control character"},
      {{"X-Other", "a\nb"}, std::nullopt, prefix + "header X-Other holds a control character"},
      {{"X-Other", std::string("a\0b", 3)}, std::nullopt, prefix + "header X-Other holds a control character"},
      {{"X-Other", "del\x7F"}, std::nullopt, prefix + "header X-Other holds a control character"},
      {{"X-Other", "ok"}, "Agent\r\n", prefix + "header User-Agent holds a control character"},
      {{"Bad Name", "ok"}, std::nullopt, prefix + "invalid header name Bad Name"},
      {{"", "ok"}, std::nullopt, prefix + "invalid header name "},
  };
  for (const auto& c : cases) {
    Request request;
    request.url = url;
    request.headers = {c.header};
    request.user_agent = c.user_agent;
    auto answer = perform(request);
    // Each case is refused before anything is sent, so the server's one canned answer stays
    // unused. The tab request below is the only one that reaches the server, which the later size
    // check of 1 relies on.
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, FailureKind::InvalidRequest);
    EXPECT_EQ(answer.error().text, c.text);
  }
  Request tab;  // a tab is allowed in a value
  tab.url = server.url("/tab");
  tab.headers = {{"X-Other", "a\tb"}};
  ASSERT_TRUE(perform(tab));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].find("X-Other: a\tb\r\n"), std::string::npos);
}

TEST(HttpClient, NamesTheFailureClass) {
  UnansweredListener silent;
  RawHttpServer hangs_up({{"", false}});  // reads the request and closes without a word
  RawHttpServer garbled({{"NOT HTTP AT ALL\r\n\r\n", false}});
  struct Case {
    std::string url;
    FailureKind kind;
    std::string text_start;
  };
  // A loopback port for which the test expects the connect attempt itself to fail, giving the
  // Connect kind.
  const std::string closed = loopback(closed_loopback_port(), "/a");
  // The last four cases are refused as invalid URLs: one has no host, one has no scheme, one uses
  // the file scheme and one has a space in its path.
  const Case cases[] = {
      {closed, FailureKind::Connect, "could not connect to " + closed + ": "},
      {"http://" + silent.address() + "/b", FailureKind::Timeout, "request to http://" + silent.address() + "/b timed out: "},
      {hangs_up.url("/c"), FailureKind::Receive, "could not read the answer from " + hangs_up.url("/c") + ": "},
      {garbled.url("/d"), FailureKind::Receive, "could not read the answer from " + garbled.url("/d") + ": "},
      {"http://", FailureKind::InvalidRequest, "invalid URL http://: "},
      {"127.0.0.1:1/x", FailureKind::InvalidRequest, "invalid URL 127.0.0.1:1/x: "},
      {"file:///etc/hostname", FailureKind::InvalidRequest, "invalid URL file:///etc/hostname: "},
      {"http://127.0.0.1:1/a b", FailureKind::InvalidRequest, "invalid URL http://127.0.0.1:1/a b: "},
  };
  for (const auto& c : cases) {
    Request request;
    request.url = c.url;
    // 300 ms bounds the case of the silent listener, which must end as Timeout rather than wait on
    // an answer that never comes.
    request.timeout = 300ms;
    auto answer = perform(request);
    ASSERT_FALSE(answer) << c.url;
    EXPECT_EQ(answer.error().kind, c.kind) << c.url << ": " << answer.error().text;
    EXPECT_TRUE(answer.error().text.starts_with(c.text_start)) << answer.error().text;
    EXPECT_GT(answer.error().text.size(), c.text_start.size()) << "libcurl's own detail follows";
  }
}

TEST(HttpClient, FollowsNoRedirect) {
  RawHttpServer elsewhere({http_answer(200, "token landed here")});
  RawHttpServer server({http_answer(302, "", {{"Location", elsewhere.url("/steal")}})});
  Request request;
  request.url = server.url("/x");
  request.headers = {{"X-Plex-Token", "secret"}};
  auto answer = perform(request);
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(answer->header("Location"), elsewhere.url("/steal"));
  // Nothing reaches the second server, so the token header sent to the first is not carried to the
  // Location target. The 302 comes back as an ordinary answer, with its Location readable.
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpClient, CapsTheBody) {
  RawHttpServer declared({http_answer(200, std::string(101, 'x'))});
  // No Content-Length: the body runs until the connection closes.
  RawHttpServer undeclared({{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'y'), false}});
  RawHttpServer exact({http_answer(200, std::string(100, 'z'))});
  // One server declares 101 bytes and the other sends 5000 until close; with a limit of 100, both
  // must fail as TooLarge. The exact 100-byte answer after the loop shows that a body equal to the
  // limit is accepted.
  for (RawHttpServer* server : {&declared, &undeclared}) {
    Request request;
    request.url = server->url("/big");
    request.body_limit = 100;
    auto answer = perform(request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, FailureKind::TooLarge);
    EXPECT_EQ(answer.error().text, "answer from " + server->url("/big") + " is larger than 100 bytes");
  }
  Request request;
  request.url = exact.url("/fits");
  request.body_limit = 100;
  auto answer = perform(request);
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->body.size(), 100u);
}

TEST(HttpClient, RedactsTheTokenInEveryFailureText) {
  const std::string token = "s3cr&t+/=";
  const std::string encoded = percent_encode(token);  // "s3cr%26t%2B%2F%3D"
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_loopback_port());
  // The token appears twice in the URL: once percent-encoded inside the url query value after an
  // encoded key and equals sign, and once as a plain query value. Both must be replaced, and the
  // copy in the header must not leak into the text either.
  Request request;
  request.url = closed + "/photo/:/transcode?url=%2Flibrary%2Fmetadata%2F1%2Fthumb%2F0%3FX-Plex-Token%3D" + encoded +
                "&X-Plex-Token=" + encoded;
  request.headers = {{"X-Plex-Token", token}};
  auto answer = perform(request);
  ASSERT_FALSE(answer);
  const std::string& text = answer.error().text;
  EXPECT_EQ(text.find(token), std::string::npos) << text;
  EXPECT_EQ(text.find(encoded), std::string::npos) << text;
  // Searching for the first four characters also rules out a partial leak, where only part of the
  // value was replaced.
  EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("could not connect to " + closed +
                               "/photo/:/transcode?url=%2Flibrary%2Fmetadata%2F1%2Fthumb%2F0%3FX-Plex-Token%3D<redacted>"
                               "&X-Plex-Token=<redacted>: "))
      << text;

  // A secret handed in by the caller, where no key names it.
  Request other;
  other.url = closed + "/?code=" + encoded;
  // "code" is not a token key, so only this listed secret causes the encoded value in the URL to
  // be redacted.
  other.secrets = {token};
  auto failed = perform(other);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text.starts_with("could not connect to " + closed + "/?code=<redacted>: "))
      << failed.error().text;
}

TEST(HttpClient, RedactionHelpers) {
  const std::pair<const char*, const char*> keyed[] = {
      {"u?url=%2Fx%3FX-Plex-Token%3Dab%20c%26w=1", "u?url=%2Fx%3FX-Plex-Token%3D<redacted>%26w=1"},
      {"u?url=%2Fx%3Fx-plex-token%3dabc&X-Plex-Token=abc", "u?url=%2Fx%3Fx-plex-token%3d<redacted>&X-Plex-Token=<redacted>"},
      {"X-Plex-Token%3D", "X-Plex-Token%3D"},
  };
  // Per these cases, the key is matched without regard to case, including the encoded equals sign.
  // The value ends at the next encoded or plain ampersand, and a key with nothing after it is left
  // as it is.
  for (const auto& [in, out] : keyed) EXPECT_EQ(redact_plex_tokens(in), out) << in;
  // Secrets are found in their percent-encoded form as well as plainly, as the second one shows;
  // the empty secret in the list replaces nothing.
  EXPECT_EQ(redact_secret_values("a tokentok b t%C3%A9l%C3%A9phone c", {"tokentok", "téléphone", ""}),
            "a <redacted> b <redacted> c");
  EXPECT_EQ(redact_secret_values("nothing", {}), "nothing");
}

TEST(HttpClient, VerifiesTlsAgainstTheGivenAuthority) {
  TestCertificates certificates;
  RawHttpServer server({http_answer(200, "over tls")}, &certificates);
  Request request;
  request.url = server.url("/secure");
  request.ca_file = certificates.ca_file();
  auto answer = perform(request);
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->body, "over tls");
  EXPECT_TRUE(server.requests().at(0).starts_with("GET /secure HTTP/1.1\r\n"));

  // Not trusted by the system's certificates: refused, and the request never reaches the server.
  Request untrusted;
  untrusted.url = server.url("/secure?X-Plex-Token=abc");
  auto refused = perform(untrusted);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FailureKind::Tls) << refused.error().text;
  EXPECT_TRUE(refused.error().text.starts_with("TLS failure with " + server.url("/secure?X-Plex-Token=<redacted>") + ": "));
  // The count is still one: the refused handshake adds nothing to what the server records.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, ChecksTheCertificatesHostName) {
  TestCertificates elsewhere({"127.0.0.2"}, {});
  RawHttpServer server({http_answer(200, "")}, &elsewhere);
  Request request;
  request.url = server.url("/");
  request.ca_file = elsewhere.ca_file();
  auto answer = perform(request);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, FailureKind::Tls) << answer.error().text;
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, StatusTexts) {
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"}, {401, "401 Unauthorized"}, {404, "404 Not Found"},
      {500, "500 Internal Server Error"}, {299, "299 <unknown status code>"}, {599, "599 <unknown status code>"},
  };
  // 299 and 599 have no reason phrase, so they get the placeholder text with the number kept in
  // front.
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text);
}

TEST(HttpClient, PercentEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"}, {" ", "%20"}, {"+", "%2B"}, {"é", "%C3%A9"},
      {"a&b#c=d/e?", "a%26b%23c%3Dd%2Fe%3F"}, {"", ""},
  };
  // Unreserved characters pass through unchanged; everything else, including + and /, becomes %
  // and two uppercase hex digits, with multibyte characters encoded byte by byte.
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode(in), out) << in;
}

}  // namespace
}  // namespace kestrova::http
