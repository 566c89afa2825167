/*
 * Checks the readers that pull library sections and their root folders out of server answers, in
 * JSON and in XML. Most tests are tables of input text and expected result, each mismatch reported
 * with its input. The last two tests run the same readers on fixture files of real answers.
 * Sections are compared as serialized JSON text rather than field by field.
 */
#include "plex_api/library_sections.h"

#include <gtest/gtest.h>

#include "core/json_text.h"
#include "core/record_reader.h"
#include "support/server_answers.h"

namespace kestrova::plex {
namespace {

using Paths = std::vector<std::string>;

// Serializing sections to compact JSON lets one expected string check key, type, title and roots
// at once, in that field order.
std::string written(const std::vector<LibrarySection>& sections) { return json::write_compact(sections); }

TEST(SectionRoots, LocationPathsOfOneEntry) {
  // Location may be an array or a single object. Only non-empty string "path" members count, and
  // they keep document order. Entries that are not objects, a string Location and a top-level
  // array all give nothing.
  const std::pair<const char*, Paths> cases[] = {
      {R"({"Location":[{"path":"/a"},{"path":""},{"id":1},{"path":7},"x",{"path":"/b"}]})", {"/a", "/b"}},
      {R"({"Location":{"path":"D:\\Media"}})", {"D:\\Media"}},
      {R"({"Location":"/a"})", {}},
      {R"({"Location":{"path":""}})", {}},
      {R"({"key":"1"})", {}},
      {R"(["Location"])", {}},
  };
  for (const auto& [entry, expected] : cases) {
    EXPECT_EQ(location_paths_from_json(nlohmann::json::parse(entry)), expected) << entry;
  }
}

TEST(SectionRoots, RootsOfAWholeJsonAnswer) {
  // The answer is nullopt when MediaContainer or its Directory member is missing, or when the top
  // level is not an object. Directories with no Location give an empty list instead. Roots of all
  // directories are joined in order.
  const std::pair<const char*, std::optional<Paths>> cases[] = {
      {R"({"MediaContainer":{"Directory":[{"Location":[{"path":"/a"}]},{"Location":{"path":"/b"}}]}})", Paths{"/a", "/b"}},
      {R"({"MediaContainer":{"Directory":{"Location":[{"path":"/one"}]}}})", Paths{"/one"}},
      {R"({"MediaContainer":{"Directory":[{"key":"1"}]}})", Paths{}},
      {R"({"MediaContainer":{"size":0}})", std::nullopt},
      {R"({"Directory":[]})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const auto& [answer, expected] : cases) {
    EXPECT_EQ(section_roots_from_json(nlohmann::json::parse(answer)), expected) << answer;
  }
}

TEST(SectionRoots, RootsOfAnXmlAnswer) {
  // Entities are decoded, so "&amp;" becomes "&". An empty path, a missing path or an unknown
  // entity drops that Location. A wrong end tag stops reading but keeps the paths found before it,
  // and empty or non-XML text gives an empty list.
  const std::pair<const char*, Paths> cases[] = {
      {R"(<MediaContainer><Directory key="1"><Location path="/a"></Location><Location path="/b &amp; c"></Location></Directory></MediaContainer>)",
       {"/a", "/b & c"}},
      // After the Directory closes a start-tag Location is ignored; an empty-element one counts anywhere.
      {R"(<MediaContainer><Directory></Directory><Location path="/x"></Location><Location path="/y"/></MediaContainer>)", {"/y"}},
      {R"(<Directory><Location path=""/><Location id="1"/><Location path="&bogus;"/></Directory>)", {}},
      {R"(<Directory><Location path="/a"/></Wrong><Location path="/b"/>)", {"/a"}},
      {"", {}},
      {"not xml", {}},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(parse_section_roots_xml(xml), expected) << xml;
}

TEST(LibrarySections, SectionsOfAnXmlList) {
  // A Directory needs both key and title to become a section, and a missing type becomes "". A
  // Location outside any Directory is ignored. A self-closing Directory yields a section with no
  // roots, and cut-off input keeps only the sections completed before the cut.
  const std::pair<const char*, const char*> cases[] = {
      {R"(<MediaContainer><Directory key="1" type="movie" title="Films"><Location path="/a"/><Location path="/b"></Location></Directory></MediaContainer>)",
       R"([{"key":"1","type":"movie","title":"Films","roots":["/a","/b"]}])"},
      {R"(<MediaContainer><Directory key="1" type="movie" title="Films"/></MediaContainer>)",
       R"([{"key":"1","type":"movie","title":"Films","roots":[]}])"},
      {R"(<MediaContainer><Location path="/out"/><Directory key="2" title="T &amp; V"></Directory><Directory key="3" type="x"></Directory></MediaContainer>)",
       R"([{"key":"2","type":"","title":"T & V","roots":[]}])"},
      // Cut off after the first complete Directory.
      {R"(<MediaContainer><Directory key="1" title="A"><Location path="/a"/></Directory><Directory key="2" title="B"><Location path="/b")",
       R"([{"key":"1","type":"","title":"A","roots":["/a"]}])"},
      {"", "[]"},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(written(parse_library_sections_xml(xml)), expected) << xml;
}

TEST(LibrarySections, TheFallbackReadsDirectoryStartTagsOnly) {
  // Here roots always stay empty, self-closing Directory elements are not read at all, and a
  // section still needs a title. The unfinished start tag at the end of the third input adds
  // nothing.
  const std::pair<const char*, const char*> cases[] = {
      {R"(<MediaContainer><Directory key="1" type="movie" title="A"><Location path="/a"/></Directory><Directory key="2" type="show"></Directory></MediaContainer>)",
       R"([{"key":"1","type":"movie","title":"A","roots":[]}])"},
      {R"(<MediaContainer><Directory key="1" title="A"/><Directory key="2" title="B"/></MediaContainer>)", "[]"},
      {R"(<MediaContainer><Directory key="1" title="A"></Directory><Directory key="2" title="B"></Directory><Directory key="3" )",
       R"([{"key":"1","type":"","title":"A","roots":[]},{"key":"2","type":"","title":"B","roots":[]}])"},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(written(parse_directory_start_tags_xml(xml)), expected) << xml;
}

TEST(LibrarySections, SectionsOfAJsonDirectoryArray) {
  // Only a string key counts, so "key":2 is dropped, and a title is required. Locations are not
  // read into roots. Directory must be an array under MediaContainer; a single object or a missing
  // MediaContainer gives an empty list.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"MediaContainer":{"Directory":[{"key":"1","type":"movie","title":"A","Location":[{"path":"/a"}]},{"key":2,"title":"B"},{"key":"3","title":"C"},{"key":"4","type":"show"}]}})",
       R"([{"key":"1","type":"movie","title":"A","roots":[]},{"key":"3","type":"","title":"C","roots":[]}])"},
      {R"({"MediaContainer":{"Directory":{"key":"1","title":"A"}}})", "[]"},
      {R"({"Directory":[{"key":"1","title":"A"}]})", "[]"},
      {R"([])", "[]"},
  };
  for (const auto& [answer, expected] : cases) {
    EXPECT_EQ(written(sections_from_directory_array(nlohmann::json::parse(answer))), expected) << answer;
  }
}

TEST(LibrarySections, RealXmlLists) {
  // The expected lists are in the order of the Directory elements in each fixture.
  EXPECT_EQ(written(parse_library_sections_xml(testing::plex_fixture("library_sections/home-assistant__sections.xml"))),
            R"([{"key":"1","type":"movie","title":"Movies","roots":["/storage/movies"]},)"
            R"({"key":"2","type":"show","title":"TV Shows","roots":["/storage/tvshows"]},)"
            R"({"key":"3","type":"artist","title":"Music","roots":["/storage/music"]}])");
  // A 2013 answer: Location without id, tab indentation.
  EXPECT_EQ(written(parse_library_sections_xml(testing::plex_fixture("library_sections/node-plex-api__sections_pms_0.9_2013.xml"))),
            R"([{"key":"1","type":"movie","title":"Movies","roots":["/Volumes/movies"]},)"
            R"({"key":"2","type":"show","title":"TV Shows","roots":["/Volumes/tvshows"]},)"
            R"({"key":"3","type":"movie","title":"Awesome Movies","roots":["/Volumes/awesomemovies"]}])");
  // A show answer: its one empty-element Location counts wherever it stands.
  EXPECT_EQ(parse_section_roots_xml(testing::plex_fixture("metadata_item/go-plex-client__show_with_location.xml")),
            Paths{"/media/tv/The Walking Dead"});
}

TEST(LibrarySections, RealJsonLists) {
  auto windows = nlohmann::json::parse(testing::plex_fixture("library_sections/plex-openapi__sections_windows_paths.json"));
  // Windows drive paths keep their backslashes. One directory contributes two roots, which is why
  // four paths come from three sections.
  EXPECT_EQ(section_roots_from_json(windows),
            (Paths{"O:\\fatboy\\Media\\Ripped\\Movies", "O:\\fatboy\\Media\\Ripped\\Shows",
                   "O:\\fatboy\\Media\\Ripped\\Music", "O:\\fatboy\\Media\\My Music"}));
  // Index 2 is the third Directory, the one holding two Location entries.
  const auto& music = windows["MediaContainer"]["Directory"][2];
  EXPECT_EQ(location_paths_from_json(music), (Paths{"O:\\fatboy\\Media\\Ripped\\Music", "O:\\fatboy\\Media\\My Music"}));
  auto watchstate = nlohmann::json::parse(testing::plex_fixture("library_sections/watchstate__sections.json"));
  // This fixture's directories yield sections with empty roots, as sections_from_directory_array
  // never fills them.
  EXPECT_EQ(written(sections_from_directory_array(watchstate)),
            R"([{"key":"1","type":"movie","title":"Movies","roots":[]},{"key":"2","type":"show","title":"TV Shows","roots":[]},)"
            R"({"key":"3","type":"show","title":"Non matched content","roots":[]}])");
}

}  // namespace
}  // namespace kestrova::plex
