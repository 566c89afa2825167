/*
 * Checks search. search_urls turns a SearchQuery into candidate /hubs/search URLs, and
 * read_search_answer turns a response body into compact JSON text. The search_content command
 * sends the request to a fake server and returns either the body as JSON or an error text built
 * from a failing status. The fake server serves its canned answers in order, one per request.
 */
#include "plex_api/search.h"

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

namespace kestrova::plex {
namespace {

using Json = nlohmann::json;
using testing::call_command;
using testing::http_answer;
using testing::RawHttpServer;

TEST(Search, Urls) {
  // Pairs a query with the exact URL list expected, in order.
  struct Case {
    SearchQuery query;
    std::vector<std::string> urls;
  };
  // Each list is compared whole, so candidate order and every query piece are fixed by these
  // cases. The query text is percent-encoded untrimmed, zero and negative numbers are written as
  // they are, and an empty token still adds the key.
  const Case cases[] = {
      {{"host:32400//", "a b&c", {}, {}, {}},
       {"http://host:32400/hubs/search?query=a%20b%26c", "https://host:32400/hubs/search?query=a%20b%26c"}},
      {{"https://h", " x ", {}, 3, {}}, {"https://h/hubs/search?query=%20x%20"}},
      {{"HTTPS://h", "q", {}, 0, {}}, {"http://HTTPS://h/hubs/search?query=q&limit=0", "https://HTTPS://h/hubs/search?query=q&limit=0"}},
      {{"http://h", "q", -1, 50, "t/k"},
       {"http://h/hubs/search?query=q&sectionId=-1&limit=50&X-Plex-Token=t%2Fk",
        "https://h/hubs/search?query=q&sectionId=-1&limit=50&X-Plex-Token=t%2Fk"}},
      {{"h", "q", {}, {}, ""}, {"http://h/hubs/search?query=q&X-Plex-Token=", "https://h/hubs/search?query=q&X-Plex-Token="}},
  };
  for (const auto& c : cases) EXPECT_EQ(search_urls(c.query), c.urls) << c.query.server;
}

TEST(Search, ReadsTheBody) {
  // JSON, even after leading blanks, is kept as parsed, and an XML MediaContainer becomes a
  // MediaContainer object with a Hub array. An HTML page, blank or empty text and plain words come
  // back unchanged under "_raw".
  const std::pair<std::string, Json> cases[] = {
      {"  [1]", Json::parse("[1]")},
      {R"({"MediaContainer":{"size":0}})", Json::parse(R"({"MediaContainer":{"size":0}})")},
      {"{oops", Json{{"_raw", "{oops"}}},
      {"<MediaContainer><Hub title=\"x\"/></MediaContainer>", Json::parse(R"({"MediaContainer":{"Hub":[]}})")},
      {"<html>error page</html>", Json{{"_raw", "<html>error page</html>"}}},
      {"  ", Json{{"_raw", "  "}}},
      {"", Json{{"_raw", ""}}},
      {"words", Json{{"_raw", "words"}}},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(read_search_answer(body).text, to_compact_json(expected)) << body;
}

TEST(Search, AnswersThroughTheCommand) {
  const std::string json_hubs = testing::plex_fixture("hubs_search/plex-openapi__hubs_search_simpsons.json");
  // Four answers in order: JSON, XML, a 404, and a fourth that no call reaches.
  RawHttpServer server({http_answer(200, json_hubs), http_answer(200, testing::plex_fixture("hubs_search/home-assistant__hubs_search.xml")),
                        http_answer(404, "nothing here"), http_answer(200, "{}")});
  auto json = call_command("search_content", {{"server", server.address()}, {"query", "simpsons"}, {"sectionId", 2},
                                              {"limit", 50}, {"token", "tok"}});
  ASSERT_TRUE(json.ok) << json.body;
  EXPECT_EQ(json.body, to_compact_json(Json::parse(json_hubs)));
  auto requests = server.requests();
  // Parameters appear in the fixed order query, sectionId, limit, token, with the token in the
  // query string.
  EXPECT_TRUE(requests.at(0).starts_with("GET /hubs/search?query=simpsons&sectionId=2&limit=50&X-Plex-Token=tok HTTP/1.1\r\n"));

  auto xml = call_command("search_content", {{"server", server.address()}, {"query", "movie"}});
  ASSERT_TRUE(xml.ok) << xml.body;
  EXPECT_EQ(Json::parse(xml.body), Json::parse(R"({"MediaContainer":{"Hub":[]}})"));

  // A null limit is accepted and the request still goes out. The 404 turns the result into an
  // error of the status line plus the body, and three requests in all show each call made exactly
  // one.
  auto missing = call_command("search_content", {{"server", server.address()}, {"query", "x"}, {"limit", nullptr}});
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.body, "HTTP 404 Not Found: nothing here");
  EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace
}  // namespace kestrova::plex
