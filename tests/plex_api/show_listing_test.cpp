/*
 * Checks the TV show listing. show_listing_urls builds the candidate URLs for each base: paged
 * then unpaged, first with the token in the query and then without when a token is given.
 * read_show_listing reduces JSON or XML bodies to a MediaContainer holding only a Directory array,
 * or wraps them raw. parse_shows_xml reads Directory start tags even from a cut-off document, and
 * the fetch_tv_shows command ties these together against fake servers, including refusals and
 * token redaction.
 */
#include "plex_api/show_listing.h"

#include <gtest/gtest.h>

#include "support/raw_http_server.h"
#include "support/test_support.h"

namespace kestrova::plex {
namespace {

using Json = nlohmann::json;
using testing::call_command;
using testing::closed_loopback_port;
using testing::http_answer;
using testing::RawHttpServer;

TEST(ShowListing, Urls) {
  // Without a search the path is the section's all endpoint; paging defaults to start 0, size 200.
  const std::string all = "/library/sections/7/all?";
  const std::string paging = "X-Plex-Container-Start=0&X-Plex-Container-Size=200";
  // With no token there are just two forms per base, paged before unpaged, and
  // type=2&includeDetails=1 follows the paging.
  EXPECT_EQ(show_listing_urls({"host:32400/", "7", {}, {}, {}, {}}),
            (std::vector<std::string>{
                "http://host:32400" + all + paging + "&type=2&includeDetails=1",
                "http://host:32400" + all + "type=2&includeDetails=1",
                "https://host:32400" + all + paging + "&type=2&includeDetails=1",
                "https://host:32400" + all + "type=2&includeDetails=1",
            }));
  // A token stands percent-encoded in the first two forms of each base; a blank-only query lists.
  EXPECT_EQ(show_listing_urls({"h", "7", "a b+", 5, 10, " \t "}),
            (std::vector<std::string>{
                "http://h" + all + "X-Plex-Container-Start=5&X-Plex-Container-Size=10&type=2&includeDetails=1&X-Plex-Token=a%20b%2B",
                "http://h" + all + "type=2&includeDetails=1&X-Plex-Token=a%20b%2B",
                "http://h" + all + "X-Plex-Container-Start=5&X-Plex-Container-Size=10&type=2&includeDetails=1",
                "http://h" + all + "type=2&includeDetails=1",
                "https://h" + all + "X-Plex-Container-Start=5&X-Plex-Container-Size=10&type=2&includeDetails=1&X-Plex-Token=a%20b%2B",
                "https://h" + all + "type=2&includeDetails=1&X-Plex-Token=a%20b%2B",
                "https://h" + all + "X-Plex-Container-Start=5&X-Plex-Container-Size=10&type=2&includeDetails=1",
                "https://h" + all + "type=2&includeDetails=1",
            }));
  // A search is trimmed and encoded; an https address stays on https.
  const std::string search = "/library/sections/x y/search?type=2&query=caf%C3%A9%20%26%20co";
  // The no-break space counts as a blank when trimming. The section key "x y" goes into the path
  // unencoded, and in the search form type and query come first with paging after them. An empty
  // token still produces the token forms, with an empty value.
  EXPECT_EQ(show_listing_urls({"https://h/", "x y", "", {}, {}, "\u00A0 café & co  "}),
            (std::vector<std::string>{
                "https://h" + search + "&" + paging + "&includeDetails=1&X-Plex-Token=",
                "https://h" + search + "&includeDetails=1&X-Plex-Token=",
                "https://h" + search + "&" + paging + "&includeDetails=1",
                "https://h" + search + "&includeDetails=1",
            }));
}

TEST(ShowListing, ReadsTheBody) {
  // 100,000 nested brackets: the reader must refuse this depth and return the raw wrapper instead
  // of recursing.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  // Blank, plain and truncated bodies come back under "_raw", and JSON without a MediaContainer is
  // kept as is. A MediaContainer is reduced to a Directory array, taken from a lone Directory
  // object or a Metadata array, while a lone Metadata object or a non-object container gives an
  // empty array and keys such as size are dropped.
  const std::pair<std::string, Json> cases[] = {
      {"", Json{{"_raw", ""}}},
      {" \n\t", Json{{"_raw", " \n\t"}}},
      {"OK", Json{{"_raw", "OK"}}},
      {"{\"MediaContainer\":", Json{{"_raw", "{\"MediaContainer\":"}}},  // bad JSON is not tried as XML
      {deep, Json{{"_raw", deep}}},                                       // too deep: refused, no crash
      {"  [1,2] ", Json::parse("[1,2]")},
      {R"({"size":3})", Json::parse(R"({"size":3})")},
      {R"({"MediaContainer":{"size":1,"Directory":{"title":"A"}}})", Json::parse(R"({"MediaContainer":{"Directory":[{"title":"A"}]}})")},
      {R"({"MediaContainer":{"Metadata":[{"title":"B","year":2001}]}})",
       Json::parse(R"({"MediaContainer":{"Directory":[{"title":"B","year":2001}]}})")},
      {R"({"MediaContainer":{"Metadata":{"title":"C"}}})", Json::parse(R"({"MediaContainer":{"Directory":[]}})")},
      {R"({"MediaContainer":7})", Json::parse(R"({"MediaContainer":{"Directory":[]}})")},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(read_show_listing(body), expected) << body.substr(0, 60);
}

TEST(ShowListing, ReadsXml) {
  // Only key, ratingKey and title are kept, and &amp; is decoded, while type and child elements
  // are dropped. The third Directory, with neither title nor ratingKey, is not listed.
  const std::string two = R"(<?xml version="1.0"?><MediaContainer size="2">)"
                          R"(<Directory ratingKey="30" key="/library/metadata/30/children" title="Tom &amp; Jerry" type="show"><Genre tag="x"/></Directory>)"
                          R"(<Directory title="Only a title"/>)"
                          R"(<Directory type="show"/>)";
  const Json expected_two = Json::parse(
      R"({"MediaContainer":{"Directory":[{"key":"/library/metadata/30/children","ratingKey":"30","title":"Tom & Jerry"},{"title":"Only a title"}]}})");
  EXPECT_EQ(parse_shows_xml(two + "</MediaContainer>"), expected_two);
  // Cut off inside the third start tag: the first two; cut off after it: three.
  EXPECT_EQ(parse_shows_xml(two + R"(<Directory ratingKey="3)"), expected_two);
  Json three = expected_two;
  three["MediaContainer"]["Directory"].push_back({{"ratingKey", "3"}, {"title", ""}});
  EXPECT_EQ(parse_shows_xml(two + R"(<Directory ratingKey="3">)"), three);
  // Leading blanks before the XML declaration do not stop the body from going to the XML reader.
  EXPECT_EQ(read_show_listing("\n " + two + "</MediaContainer>"), expected_two);
}

TEST(ShowListing, ServerAnswersThroughTheCommand) {
  RawHttpServer json_server({http_answer(200, testing::plex_fixture("section_all/plex-api-rs__shows.json"))});
  auto answer = call_command("fetch_tv_shows", {{"server", json_server.address()}, {"libraryKey", "2"}, {"token", "tok"}});
  ASSERT_TRUE(answer.ok) << answer.body;
  const Json value = Json::parse(answer.body);
  const Json& shows = value["MediaContainer"]["Directory"];
  ASSERT_EQ(shows.size(), 2u);
  EXPECT_EQ(shows[0]["title"], "The 100");
  EXPECT_EQ(shows[1]["title"], "Game of Thrones");
  // The container keeps only its Directory key.
  EXPECT_EQ(value["MediaContainer"].size(), 1u);
  auto requests = json_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(testing::request_target(requests[0]),
            "/library/sections/2/all?X-Plex-Container-Start=0&X-Plex-Container-Size=200&type=2&includeDetails=1&X-Plex-Token=tok");
  // The token travels twice, in the query and as a header.
  EXPECT_NE(requests[0].find("\r\nX-Plex-Token: tok\r\n"), std::string::npos);

  RawHttpServer xml_server({http_answer(200, testing::plex_fixture("section_all/home-assistant__shows.xml"))});
  // The query " TV  " is trimmed to TV and selects the search form, and with no token the target
  // has no token piece.
  auto xml = call_command("fetch_tv_shows", {{"server", xml_server.address()}, {"libraryKey", "2"}, {"query", " TV  "}});
  ASSERT_TRUE(xml.ok) << xml.body;
  EXPECT_EQ(Json::parse(xml.body), Json::parse(
                           R"({"MediaContainer":{"Directory":[{"key":"/library/metadata/30/children","ratingKey":"30","title":"TV Show"}]}})"));
  EXPECT_EQ(testing::request_target(xml_server.requests().at(0)),
            "/library/sections/2/search?type=2&query=TV&X-Plex-Container-Start=0&X-Plex-Container-Size=200&includeDetails=1");

  // The two answers go to the two calls in turn. An HTML body goes through the XML reader and
  // yields an empty listing, while text that does not start with < stays raw.
  RawHttpServer raw_server({http_answer(200, "<html>not a listing</html>", {{"Content-Type", "text/html"}}),
                            http_answer(200, "plain words")});
  auto html = call_command("fetch_tv_shows", {{"server", raw_server.address()}, {"libraryKey", "2"}});
  ASSERT_TRUE(html.ok) << html.body;
  EXPECT_EQ(Json::parse(html.body), Json::parse(R"({"MediaContainer":{"Directory":[]}})"));
  auto plain = call_command("fetch_tv_shows", {{"server", raw_server.address()}, {"libraryKey", "2"}});
  ASSERT_TRUE(plain.ok) << plain.body;
  EXPECT_EQ(Json::parse(plain.body), Json::parse(R"({"_raw":"plain words"})"));
}

// A 401 on the first candidate ends the attempts. The error is the status line plus the full body,
// and the server sees one request.
TEST(ShowListing, TheFirstRefusalIsTheAnswer) {
  RawHttpServer server({http_answer(401, testing::plex_fixture("errors/watchstate__library_sections_401.html")), http_answer(200, "{}")});
  auto answer = call_command("fetch_tv_shows", {{"server", server.address()}, {"libraryKey", "2"}, {"token", "bad"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "HTTP 401 Unauthorized: " + testing::plex_fixture("errors/watchstate__library_sections_401.html"));
  EXPECT_EQ(server.requests().size(), 1u);
}

// Every candidate is refused. The message names only the last, the https form without a token
// piece, so neither the raw nor the encoded token appears.
TEST(ShowListing, NoServerAnswers) {
  const std::string address = "127.0.0.1:" + std::to_string(closed_loopback_port());
  const std::string token = "se/cret";
  auto answer = call_command("fetch_tv_shows", {{"server", address}, {"libraryKey", "2"}, {"token", token}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.body.starts_with("all attempts failed: could not connect to https://" + address +
                                       "/library/sections/2/all?type=2&includeDetails=1: "))
      << answer.body;
  EXPECT_EQ(answer.body.find("se/cret"), std::string::npos);
  EXPECT_EQ(answer.body.find("se%2Fcret"), std::string::npos);

  // A missing libraryKey is rejected with an error that names both the command and the key.
  auto missing = call_command("fetch_tv_shows", {{"server", address}});
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.body,
            "invalid args `libraryKey` for command `fetch_tv_shows`: command fetch_tv_shows missing required key libraryKey");
}

}  // namespace
}  // namespace kestrova::plex
