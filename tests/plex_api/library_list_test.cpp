/*
 * Tests for list_libraries, which asks a server for its library sections and returns each with
 * key, type, title and root folders. A list answer with Location entries needs one request. A
 * section without them gets its roots from a per-section request, tried first without and then
 * with a trailing slash. The first answer's HTTP status is final, except that a 401 with a user
 * token makes the code ask an account service over TLS for the server's own token and retry with
 * it. Connection failures go through several URLs and then a blocking fallback, and the logged
 * errors are checked for masked addresses and redacted tokens.
 */
#include "plex_api/library_list.h"

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "core/record_reader.h"
#include "logging/error_log.h"
#include "platform/host_name.h"
#include "plex_api/request_basics.h"
#include "plex_auth/account_service.h"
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

// Short timeouts keep failing cases fast; the empty string leaves the CA file unset.
const LibraryListSettings kQuick{500ms, 500ms, 2000ms, ""};

// Declares a JSON content type; plain http_answer is used where the body's type should stay
// undeclared.
testing::CannedAnswer json_answer(int status, std::string_view body) {
  return http_answer(status, body, {{"Content-Type", "application/json"}});
}

// Writes the sections as compact JSON, or "ERR " plus the error, so expected texts cover both
// outcomes.
std::string written(const Result<std::vector<LibrarySection>>& sections) {
  return sections ? json::write_compact(*sections) : "ERR " + sections.error();
}

class LibraryList : public ::testing::Test {
 protected:
  testing::TempHome home;
  // Clears any account service settings a test installed, so the next test starts from the
  // defaults.
  ~LibraryList() override { reset_account_service_settings(); }
};

// Section 1 has its Location in the list. Section 2 has none, so "/library/sections/2" is asked
// and answers 404, then "/library/sections/2/", whose XML Location gives "/tv". The entry with the
// numeric key 7 is dropped, and no request is made for it.
TEST_F(LibraryList, JsonSectionsWithoutLocationAskTheirSection) {
  RawHttpServer server({
      json_answer(200, R"({"MediaContainer":{"Directory":[)"
                       R"({"key":"1","type":"movie","title":"Films","Location":[{"path":"/m"}]},)"
                       R"({"key":"2","type":"show","title":"Shows"},)"
                       R"({"key":7,"title":"numeric key"}]}})"),
      http_answer(404, ""),  // "/library/sections/2"
      http_answer(200, R"(<MediaContainer><Directory key="2"><Location path="/tv"/></Directory></MediaContainer>)"),
  });
  auto sections = list_libraries(server.url(), std::nullopt, kQuick);
  EXPECT_EQ(written(sections), R"([{"key":"1","type":"movie","title":"Films","roots":["/m"]},)"
                               R"({"key":"2","type":"show","title":"Shows","roots":["/tv"]}])");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(request_line(requests[0]), "GET /library/sections HTTP/1.1");
  EXPECT_EQ(request_line(requests[1]), "GET /library/sections/2 HTTP/1.1");
  EXPECT_EQ(request_line(requests[2]), "GET /library/sections/2/ HTTP/1.1");
  EXPECT_TRUE(error_log_lines().empty());
}

// The whole request is compared. The token is percent-encoded in the query ("a b" becomes
// "a%20b"). Host, User-Agent and the identification lines with the stored client identifier come
// next, then the raw token header, and only after it the Accept line. The trailing "/" of url("/")
// is not doubled.
TEST_F(LibraryList, TheListRequestCarriesTheTokenBeforeTheSecondAccept) {
  RawHttpServer server({json_answer(200, R"({"MediaContainer":{"Directory":[]}})")});
  ASSERT_EQ(written(list_libraries(server.url("/"), std::string("a b"), kQuick)), "[]");
  auto client_id = client_identifier().value();
  EXPECT_EQ(server.requests().at(0),
            "GET /library/sections?X-Plex-Token=a%20b HTTP/1.1\r\n"
            "Host: " + server.address() + "\r\n"
            "User-Agent: Kestrova/0.1.0\r\n"
            + testing::identification_lines(client_id) +
            "X-Plex-Token: a b\r\n"
            "Accept: application/json, application/xml;q=0.9\r\n"
            "Accept-Encoding: identity\r\n"
            "Connection: close\r\n"
            "\r\n");
}

// Windows paths keep their backslashes, and a section may list several roots. Since every section
// carries its Location, one request is enough.
TEST_F(LibraryList, RealAnswers) {
  RawHttpServer windows({json_answer(200, testing::plex_fixture("library_sections/plex-openapi__sections_windows_paths.json"))});
  EXPECT_EQ(written(list_libraries(windows.url(), std::nullopt, kQuick)),
            R"([{"key":"1","type":"movie","title":"Movies","roots":["O:\\fatboy\\Media\\Ripped\\Movies"]},)"
            R"({"key":"2","type":"show","title":"TV Shows","roots":["O:\\fatboy\\Media\\Ripped\\Shows"]},)"
            R"({"key":"3","type":"artist","title":"Music","roots":["O:\\fatboy\\Media\\Ripped\\Music","O:\\fatboy\\Media\\My Music"]}])");
  EXPECT_EQ(windows.requests().size(), 1u);

  // A legacy XML list is read into the same section form.
  RawHttpServer legacy({http_answer(200, testing::plex_fixture("library_sections/node-plex-api__sections_pms_0.9_2013.xml"))});
  EXPECT_EQ(written(list_libraries(legacy.url(), std::nullopt, kQuick)),
            R"([{"key":"1","type":"movie","title":"Movies","roots":["/Volumes/movies"]},)"
            R"({"key":"2","type":"show","title":"TV Shows","roots":["/Volumes/tvshows"]},)"
            R"({"key":"3","type":"movie","title":"Awesome Movies","roots":["/Volumes/awesomemovies"]}])");
}

// An error status fails with its status line and body. A 200 without a Directory list, or an XML
// list whose only Directory has just a key, fails with a message quoting the whole response. A
// cut-off XML list keeps the sections completed before the cut, with an empty type where none was
// given.
TEST_F(LibraryList, AnswersThatAreNotALibraryList) {
  const std::pair<testing::CannedAnswer, const char*> cases[] = {
      {http_answer(500, "oops"), "ERR HTTP 500 Internal Server Error: oops"},
      {http_answer(401, "<html>no</html>"), "ERR HTTP 401 Unauthorized: <html>no</html>"},
      {json_answer(200, R"({"MediaContainer":{"size":0}})"),
       R"(ERR Failed to parse libraries from response. Response: {"MediaContainer":{"size":0}})"},
      {http_answer(200, R"(<MediaContainer><Directory key="1"/></MediaContainer>)"),
       R"(ERR Failed to parse libraries from response. Response: <MediaContainer><Directory key="1"/></MediaContainer>)"},
      // A truncated XML list keeps the section completed before the cut.
      {http_answer(200, R"(<MediaContainer><Directory key="1" title="A"></Directory><Directory key="2" title="B">)"),
       R"([{"key":"1","type":"","title":"A","roots":[]}])"},
  };
  for (const auto& [answer, expected] : cases) {
    // Each server offers an empty list as a second answer, so any retry would show up as a second
    // request.
    RawHttpServer server({answer, http_answer(200, R"({"MediaContainer":{"Directory":[]}})")});
    EXPECT_EQ(written(list_libraries(server.url(), std::nullopt, kQuick)), expected);
    EXPECT_EQ(server.requests().size(), 1u) << expected;  // the first answer of any status is final
  }
  // Only the status failures are logged, not the parse failures.
  auto log = error_log_lines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["message"], "HTTP 500 Internal Server Error: oops");
  EXPECT_EQ(log[0]["component"], "list_libraries");
  // In the log the server keeps its http scheme and port, but its IP is masked.
  EXPECT_TRUE(log[0]["context"]["server"].get<std::string>().starts_with("http://xxx.xxx.xxx.xxx:")) << log[0];
  EXPECT_EQ(log[1]["message"], "HTTP 401 Unauthorized: <html>no</html>");
}

// Against a closed port every URL fails. The first log line names the http URL with the token in
// the query, redacted. The final error starts with the https URL, whose path ends in
// "/library/sections/", and notes the failed fallback.
TEST_F(LibraryList, AllAttemptsAndTheFallbackFailing) {
  const std::string server = "127.0.0.1:" + std::to_string(closed_loopback_port());
  auto sections = list_libraries(server, std::string("s3cret"), kQuick);
  ASSERT_FALSE(sections);
  EXPECT_TRUE(sections.error().starts_with("libraries request error: could not connect to https://127.0.0.1:")) << sections.error();
  EXPECT_TRUE(sections.error().ends_with("/library/sections/?X-Plex-Token=<redacted> | blocking fallback also failed"))
      << sections.error();
  auto log = error_log_lines();
  ASSERT_EQ(log.size(), 5u);  // one line per failed URL, then the final text
  for (const auto& line : log) {
    std::string text = line.dump();
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(line["component"], "list_libraries");
    EXPECT_EQ(line["level"], "ERROR");
    EXPECT_EQ(line["context"], (nlohmann::json{{"server", "xxx.xxx.xxx.xxx:" + server.substr(10)}}));
  }
  EXPECT_TRUE(log[0]["message"].get<std::string>().ends_with(" @ http://xxx.xxx.xxx.xxx:" + server.substr(10) +
                                                           "/library/sections?X-Plex-Token=<redacted>"))
      << log[0]["message"];
  EXPECT_EQ(log[4]["message"], redact_ip_addresses(sections.error()));
}

// Two broken answers end the regular attempts, so the third request is the blocking fallback's. It
// sends the Accept lines before User-Agent and the identification lines, and the token header
// last. Its sections come back with empty roots although the answer lists "/a", and with an empty
// type because the answer gives none.
TEST_F(LibraryList, TheBlockingFallbackAnswersWithEmptyRoots) {
  TestCertificates certificates;
  RawHttpServer server({broken_answer(), broken_answer(),
                        json_answer(200, R"({"MediaContainer":{"Directory":[{"key":"1","title":"A","Location":[{"path":"/a"}]}]}})")},
                       &certificates);
  LibraryListSettings settings = kQuick;
  settings.ca_file = certificates.ca_file();
  auto sections = list_libraries(server.url(), std::string("tok"), settings);
  EXPECT_EQ(written(sections), R"([{"key":"1","type":"","title":"A","roots":[]}])");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  auto client_id = client_identifier().value();
  EXPECT_EQ(requests[2],
            "GET /library/sections?X-Plex-Token=tok HTTP/1.1\r\n"
            "Host: " + server.address() + "\r\n"
            "Accept: application/json, application/xml;q=0.9\r\n"
            "Accept-Encoding: identity\r\n"
            "Connection: close\r\n"
            "User-Agent: Kestrova/0.1.0\r\n"
            "X-Plex-Product: Kestrova\r\n"
            "X-Plex-Version: 0.1.0\r\n"
            "X-Plex-Client-Identifier: " + client_id + "\r\n"
            "X-Plex-Platform: linux\r\n"
            "X-Plex-Device: linux\r\n"
            "X-Plex-Device-Name: " + computer_host_name().value() + "\r\n"
            "X-Plex-Token: tok\r\n"
            "\r\n");
  EXPECT_EQ(error_log_lines().size(), 2u);  // the two failed attempts
}

// An account service on 127.0.0.1 over TLS, trusted through the test's own authority.
class TokenRecovery : public LibraryList {
 protected:
  // The authority that signs the account service's certificate; use_service can trust it or not.
  TestCertificates certificates;
  // Points the account service at the given local TLS server. With trusted false the CA file stays
  // unset, so the service's certificate is not accepted and the lookup fails.
  void use_service(const RawHttpServer& service, bool trusted = true) {
    AccountServiceSettings settings;
    settings.service_address = "https://" + service.address();
    if (trusted) settings.ca_file = certificates.ca_file();
    set_account_service_settings(settings);
  }
  // Builds a resources answer with three entries: a client that has a token, a server entry
  // without one, and a server with the given token whose second connection is uri plus "/". Only
  // the last entry supplies a token in the tests below.
  static std::string resources(const std::string& uri, const std::string& token = "server-token") {
    return R"([{"product":"Plex Media Client","accessToken":"no","connections":[{"uri":")" + uri + R"("}]},)"
           R"({"product":"Plex Media Server","connections":[{"uri":")" + uri + R"("}]},)"
           R"({"product":"Plex Media Server","accessToken":")" + token + R"(","connections":[{"uri":"https://elsewhere"},{"uri":")" + uri + R"(/"}]}])";
  }
};

// The list answers 401 to the user token, so the service is asked once, with that token in its
// header. The list is then retried with the server's token in the query and in the header: it
// answers 401 again at "/library/sections" and succeeds at "/library/sections/". Roots come back
// empty although the answer lists "/a", and nothing is logged.
TEST_F(TokenRecovery, A401RetriesWithTheServersOwnToken) {
  RawHttpServer server({http_answer(401, "nope"), http_answer(401, "nope"),
                        json_answer(200, R"({"MediaContainer":{"Directory":[{"key":"1","type":"movie","title":"A","Location":[{"path":"/a"}]}]}})")});
  std::string upper = server.url();
  // Upper-casing the whole server URL shows that a connection URI matches the server regardless of
  // letter case.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  RawHttpServer service({json_answer(200, resources(upper))}, &certificates);
  use_service(service);
  auto sections = list_libraries(server.url(), std::string("user token"), kQuick);
  EXPECT_EQ(written(sections), R"([{"key":"1","type":"movie","title":"A","roots":[]}])");

  auto client_id = client_identifier().value();
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0],
            "GET /api/v2/resources?includeHttps=1&includeRelay=1 HTTP/1.1\r\n"
            "Host: " + service.address() + "\r\n"
            + testing::identification_lines(client_id) +
            "X-Plex-Token: user token\r\n"
            "Accept: application/json\r\n"
            "\r\n");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(request_line(requests[1]), "GET /library/sections?X-Plex-Token=server-token HTTP/1.1");
  EXPECT_EQ(request_line(requests[2]), "GET /library/sections/?X-Plex-Token=server-token HTTP/1.1");
  EXPECT_NE(requests[2].find("\r\nX-Plex-Token: server-token\r\n"), std::string::npos);
  EXPECT_TRUE(error_log_lines().empty());
}

// Without a user token the service is never asked. With an untrusted service the lookup yields no
// token, so the first 401 stands and the server sees only one request.
TEST_F(TokenRecovery, NoTokenNoLookupAndAnUntrustedServiceGivesNone) {
  RawHttpServer service({json_answer(200, resources("http://127.0.0.1"))}, &certificates);
  {
    RawHttpServer server({http_answer(401, "nope")});
    use_service(service);
    EXPECT_EQ(written(list_libraries(server.url(), std::nullopt, kQuick)), "ERR HTTP 401 Unauthorized: nope");
    EXPECT_TRUE(service.requests().empty());
  }
  {
    RawHttpServer server({http_answer(401, "nope")});
    use_service(service, /*trusted=*/false);  // a certificate no authority of the system signed
    EXPECT_EQ(written(list_libraries(server.url(), std::string("t"), kQuick)), "ERR HTTP 401 Unauthorized: nope");
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// Each answer lacks a usable token: it is not a list, the product name is lower case, the URI has
// an extra path, or the token is a number. In each case the 401 stands and the server sees one
// request.
TEST_F(TokenRecovery, ResourcesThatGiveNoToken) {
  const std::string cases[] = {
      R"({"product":"Plex Media Server"})",
      R"([{"product":"plex media server","accessToken":"x","connections":[{"uri":"BASE"}]}])",
      R"([{"product":"Plex Media Server","accessToken":"x","connections":[{"uri":"BASE/more"}]}])",
      R"([{"product":"Plex Media Server","accessToken":7,"connections":[{"uri":"BASE"}]}])",
  };
  for (std::string body : cases) {
    RawHttpServer server({http_answer(401, "nope")});
    // "BASE" is replaced by this server's URL, so the URI itself matches and only the named defect
    // prevents the token's use.
    if (auto at = body.find("BASE"); at != std::string::npos) body.replace(at, 4, server.url());
    RawHttpServer service({json_answer(200, body)}, &certificates);
    use_service(service);
    EXPECT_EQ(written(list_libraries(server.url(), std::string("t"), kQuick)), "ERR HTTP 401 Unauthorized: nope") << body;
    EXPECT_EQ(server.requests().size(), 1u) << body;
  }
}

}  // namespace
}  // namespace kestrova::plex
