/*
 * Tests for reading collection lists and collection items, both from XML bodies and over HTTP
 * against a local raw server that replays its canned answers in order and records each request.
 * Calls go either directly through fetch_collections and fetch_collection_items, which return a
 * Result, or through call_command, which answers with an ok flag and a body text. The recorded
 * requests show the target path with paging, the header lines, the token header and the move from
 * http to https after a 401.
 */
#include "plex_api/collections.h"

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"
#include "support/test_tls.h"

namespace kestrova::plex {
namespace {

using Json = nlohmann::json;
using testing::call_command;
using testing::http_answer;
using testing::plex_fixture;
using testing::RawHttpServer;
using testing::request_target;

// XML Directory elements become Metadata entries that keep only ratingKey and title, with entities
// such as "&amp;" decoded and type dropped. For a Directory nested in another, only the inner one
// appears. A Metadata element among them adds nothing, so only the attribute-less Directory's
// empty object is left.
TEST(Collections, ReadsXml) {
  const std::pair<std::string, Json> collections[] = {
      {R"(<MediaContainer><Directory ratingKey="12" title="Tom &amp; Jerry" type="collection"></Directory><Directory title="Only title"/></MediaContainer>)",
       Json::parse(R"({"MediaContainer":{"Metadata":[{"ratingKey":"12","title":"Tom & Jerry"},{"title":"Only title"}]}})")},
      {R"(<MediaContainer><Directory ratingKey="1"><Directory ratingKey="2"></Directory></Directory></MediaContainer>)",
       Json::parse(R"({"MediaContainer":{"Metadata":[{"ratingKey":"2"}]}})")},
      {R"(<MediaContainer><Metadata ratingKey="1"/><Directory/></MediaContainer>)",
       Json::parse(R"({"MediaContainer":{"Metadata":[{}]}})")},
      {plex_fixture("collections/home-assistant__movie_collections.xml"),
       Json::parse(R"({"MediaContainer":{"Metadata":[{"ratingKey":"20000","title":"My Collection"}]}})")},
      {plex_fixture("collections/home-assistant__show_collections_empty.xml"), Json::parse(R"({"MediaContainer":{"Metadata":[]}})")},
  };
  for (const auto& [body, expected] : collections) EXPECT_EQ(parse_collections_xml(body), expected) << body.substr(0, 80);
  // Mismatched tags give no value at all, not a partial list.
  EXPECT_EQ(parse_collections_xml("<MediaContainer><Directory></Video></MediaContainer>"), std::nullopt);
  // For items, both Video and Directory elements count, each reduced here to its ratingKey; the
  // Video's title is not kept.
  EXPECT_EQ(parse_collection_items_xml(R"(<MediaContainer><Video ratingKey="7" title="x"/><Directory ratingKey="8"></Directory></MediaContainer>)"),
            Json::parse(R"({"MediaContainer":{"Metadata":[{"ratingKey":"7"},{"ratingKey":"8"}]}})"));
}

// The server answers six calls in order. A body that is not JSON comes back as a JSON string, so
// "OK" becomes "\"OK\"" and whitespace-only text is kept, escaped. A body that starts like JSON
// but is cut off fails with a parse error. XML that does not match its tags is still returned as a
// string.
TEST(Collections, AnswerForms) {
  RawHttpServer server({http_answer(200, "[]"), http_answer(200, "OK"), http_answer(200, "  \n"),
                        http_answer(200, "{\"MediaContainer\":"), http_answer(200, "<a></b>"),
                        http_answer(200, plex_fixture("collections/plex-openapi__collection_items.json"))});
  auto call = [&] { return call_command("fetch_collection_items", {{"server", server.address()}, {"collectionRatingKey", "5"}}); };
  const std::pair<bool, std::string> expected[] = {
      {true, "[]"}, {true, "\"OK\""}, {true, "\"  \\n\""}, {false, "JSON parse error: "}, {true, "\"<a></b>\""},
  };
  for (const auto& [ok, body] : expected) {
    auto answer = call();
    EXPECT_EQ(answer.ok, ok) << answer.body;
    EXPECT_TRUE(answer.body.starts_with(body)) << answer.body;
  }
  auto real = call();
  ASSERT_TRUE(real.ok) << real.body;
  EXPECT_EQ(real.body, to_compact_json(Json::parse(plex_fixture("collections/plex-openapi__collection_items.json"))));
  // Every call, including the failed parse, asked the same items path built from
  // collectionRatingKey "5".
  for (const auto& request : server.requests()) EXPECT_EQ(request_target(request), "/library/collections/5/items");
}

TEST(Collections, UrlsHeadersAndFallback) {
  testing::TestCertificates certificates;
  // Over https only (the address asks for it): 404 on the first and only URL.
  RawHttpServer tls({http_answer(404, "")}, &certificates);
  // The CA file of the test authority lets the client accept the TLS server's certificate.
  CollectionSettings settings;
  settings.ca_file = certificates.ca_file();
  auto refused = fetch_collections(tls.url(), "3", std::string("tok"), settings);
  // With https the only scheme tried and it answering 404, the result is an error whose fixed text
  // names no URL.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "fetch_collections failed on all URLs");
  auto sent = tls.requests().at(0);
  // The list asks for the first 1000 entries through the container start and size query
  // parameters.
  EXPECT_EQ(request_target(sent), "/library/sections/3/collection?X-Plex-Container-Start=0&X-Plex-Container-Size=1000");
  EXPECT_EQ(sent.find("User-Agent"), std::string::npos);
  // The exact run of header lines is checked: two Accept lines, identity encoding, Connection
  // close, then the token in its own header.
  EXPECT_NE(sent.find("\r\nAccept: application/json\r\nAccept: application/json, application/xml;q=0.9\r\n"
                      "Accept-Encoding: identity\r\nConnection: close\r\nX-Plex-Token: tok\r\n\r\n"),
            std::string::npos)
      << sent;

  // A plain address ending in "/" keeps it; a 401 over http goes on to https.
  RawHttpServer plain({http_answer(401, "")});
  // No token is given, and the trailing "/" of the address is kept, so the request path begins
  // with "//".
  auto items = fetch_collection_items(plain.address() + "/", "9", std::nullopt);
  ASSERT_FALSE(items);
  // After the 401 over http, the https attempt against this plain server fails in the client, and
  // the error names the https URL without its query.
  EXPECT_TRUE(items.error().starts_with("http client error on https://" + plain.address() + "//library/collections/9/items: "))
      << items.error();
  EXPECT_EQ(request_target(plain.requests().at(0)), "//library/collections/9/items");
}

// A closed loopback port makes the first connection fail. The error names the URL without its
// query and then, after "could not connect to", the full URL with paging.
TEST(Collections, NoAnswerEndsAtOnce) {
  const std::string address = "127.0.0.1:" + std::to_string(testing::closed_loopback_port());
  auto answer = call_command("fetch_collections", {{"server", address}, {"libraryKey", "1"}, {"token", "secret"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.body.starts_with("http client error on http://" + address + "/library/sections/1/collection: could not connect to http://" +
                                      address + "/library/sections/1/collection?X-Plex-Container-Start=0&X-Plex-Container-Size=1000: "))
      << answer.body;
  // The token given to the command must not appear anywhere in the error text.
  EXPECT_EQ(answer.body.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::plex
