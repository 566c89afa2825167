#include "plex_api/metadata_xml.h"

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "support/server_answers.h"

namespace kestrova::plex {
namespace {

// The answer as the page reads it: written straight, and a document the strict reader takes.
nlohmann::json parse_metadata_xml(std::string_view xml) {
  const std::string text = metadata_xml_json(xml).text;
  auto document = parse_json_document(text);
  EXPECT_TRUE(document) << text;
  return document ? *document : nlohmann::json();
}

// The items of the answer, compact.
std::string items(std::string_view xml) {
  auto answer = parse_metadata_xml(xml);
  return to_compact_json(answer.at("MediaContainer").at("Metadata"));
}

TEST(MetadataXml, ItemsOfATable) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "[]"},
      {"{\"MediaContainer\":{}}", "[]"},
      {"<html><body><p>Not Found</p></body></html>", "[]"},
      {"<MediaContainer><Directory title=\"a\"/><Track title=\"b\"/><Metadata title=\"c\"/></MediaContainer>", "[]"},
      {"<Video/>", R"([{"Media":[],"title":""}])"},
      // Numbers: a sign is kept, anything else that is not a whole decimal leaves the key out.
      {R"(<Video year="2010" index="+3" parentIndex="-1"/>)", R"([{"Media":[],"index":3,"parentIndex":-1,"title":"","year":2010}])"},
      {R"(<Video year=" 2010" index="1.0" parentIndex="x"/>)", R"([{"Media":[],"title":""}])"},
      {R"(<Video year="" index="-" parentIndex="9223372036854775808"/>)", R"([{"Media":[],"title":""}])"},
      {R"(<Video year="9223372036854775807" index="-9223372036854775808"/>)",
       R"([{"Media":[],"index":-9223372036854775808,"title":"","year":9223372036854775807}])"},
      {R"(<Video ratingKey="0042" title="A &amp; B &#233;"/>)", R"([{"Media":[],"ratingKey":"0042","title":"A & B é"}])"},
      {R"(<Video title="A &nbsp; B"/><Video title="A & B"/>)", R"([{"Media":[],"title":""},{"Media":[],"title":""}])"},
      {R"(<Video Title="x" RatingKey="1" type="movie" genre="Drama"/>)", R"([{"Media":[],"genre":"Drama","title":""}])"},
      {R"(<Video title="first" title="second"/>)", R"([{"Media":[],"title":"first"}])"},
      // Every Part of the element, in document order, in one Media object.
      {R"(<Video title="t"><Media><Part file="/a.mkv"/><Part file="/b.mkv"></Part></Media><Media><Part file="/c.mkv"/></Media></Video>)",
       R"([{"Media":[{"Part":[{"file":"/a.mkv"},{"file":"/b.mkv"},{"file":"/c.mkv"}]}],"title":"t"}])"},
      {R"(<Video><Part/><Part file="&bogus;"/><Genre tag="x"/></Video>)", R"([{"Media":[{"Part":[{"file":""}]}],"title":""}])"},
      {R"(<MediaContainer><Part file="/lost.mkv"/><Video title="a"/></MediaContainer>)", R"([{"Media":[],"title":"a"}])"},
      // An empty-element Video inside an open one comes first.
      {R"(<Video title="outer"><Video title="inner"/></Video>)", R"([{"Media":[],"title":"inner"},{"Media":[],"title":"outer"}])"},
      {R"(<Video title="a"/><Video title="b"><Part file="/b"/></Video>)",
       R"([{"Media":[],"title":"a"},{"Media":[{"Part":[{"file":"/b"}]}],"title":"b"}])"},
      // A second start tag drops the first item; the next end tag completes the second.
      {R"(<MediaContainer><Video title="a"><Video title="b"></Video></Video></MediaContainer>)", R"([{"Media":[],"title":"b"}])"},
      // Cut off, or stopped by a wrong end tag: only the items completed before.
      {R"(<MediaContainer><Video title="a"></Video><Video title="b"><Part file="/b")", R"([{"Media":[],"title":"a"}])"},
      {R"(<MediaContainer><Video title="a"></Video><Video title="b"></Media></Video></MediaContainer>)", R"([{"Media":[],"title":"a"}])"},
      {R"(<p:Video title="a"/><video title="b"/>)", "[]"},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(items(xml), expected) << xml;
}

TEST(MetadataXml, KeysComeSortedWithEveryKnownField) {
  auto answer = parse_metadata_xml(
      R"(<Video year="1" writer="w" title="t" tagline="tl" summary="s" studio="st" ratingKey="r" parentTitle="pt" )"
      R"(parentIndex="2" index="3" guid="g" grandparentTitle="gt" genre="ge" editionTitle="et" edition="e" )"
      R"(director="d" country="c" contentRating="cr"/>)");
  EXPECT_EQ(to_compact_json(answer),
            R"({"MediaContainer":{"Metadata":[{"Media":[],"contentRating":"cr","country":"c","director":"d",)"
            R"("edition":"e","editionTitle":"et","genre":"ge","grandparentTitle":"gt","guid":"g","index":3,)"
            R"("parentIndex":2,"parentTitle":"pt","ratingKey":"r","studio":"st","summary":"s","tagline":"tl",)"
            R"("title":"t","writer":"w","year":1}]}})");
}

TEST(MetadataXml, RealAnswers) {
  // Episodes of a show: six Video elements, no files.
  auto leaves = parse_metadata_xml(testing::plex_fixture("metadata_allLeaves/plex.py__show_all_leaves_minimal.xml"));
  const auto& episodes = leaves["MediaContainer"]["Metadata"];
  ASSERT_EQ(episodes.size(), 6u);
  EXPECT_EQ(to_compact_json(episodes[5]), R"({"Media":[],"index":2,"parentIndex":12,"title":""})");
  // A movie among search hubs: its known attributes, numbers as numbers.
  auto hubs = parse_metadata_xml(testing::plex_fixture("hubs_search/home-assistant__hubs_search.xml"));
  EXPECT_EQ(to_compact_json(hubs),
            R"({"MediaContainer":{"Metadata":[{"Media":[],"contentRating":"R","guid":"plex://movie/5d776b85594b2b001e6dc641",)"
            R"("ratingKey":"1","studio":"Studio Entertainment","summary":"Some elaborate summary.","tagline":"Witty saying.",)"
            R"("title":"Movie 1","year":2000}]}})");
  // Section listings, seasons, a show with its Location and collections hold no Video.
  for (const char* name : {"library_sections/home-assistant__sections.xml", "section_all/home-assistant__shows.xml",
                           "metadata_children/home-assistant__show_seasons.xml",
                           "metadata_item/go-plex-client__show_with_location.xml",
                           "collections/home-assistant__movie_collections.xml",
                           "section_all/home-assistant__movies_size0_totalSize538_TRIMMED.xml"}) {
    EXPECT_EQ(to_compact_json(parse_metadata_xml(testing::plex_fixture(name))), R"({"MediaContainer":{"Metadata":[]}})") << name;
  }
}

}  // namespace
}  // namespace kestrova::plex
