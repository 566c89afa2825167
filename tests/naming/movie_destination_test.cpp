/*
 * Tests build_movie_destination, which renders a movie's new relative path from a template and the
 * settings' movies section. It also tests the compute_movie_destinations command, which does the
 * same for a batch of items measured against library roots. The movie tests cover edition tags
 * read from the original path, grouping folders picked by folderStructure, collection folders, the
 * movie's own folder and name cleaning. The command tests cover which part of the original folder
 * survives below the longest matching root, and how folders written by a template replace or join
 * the folders already there.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "naming/movie_destination.h"
#include "support/test_support.h"

namespace kestrova {
namespace {

using Json = nlohmann::json;
// The bracketed part is optional: " ({year})" disappears whole when year is unset, as in the
// Undated rows.
constexpr const char* kTemplate = "{title}[ ({year})]{ext}";

// A 1995 movie keyed k1 whose default path has a .mkv extension and no edition tag.
MovieItem heat(std::string path = "D:/Films/Heat.1995.mkv") {
  MovieItem item;
  item.rating_key = "k1";
  item.title = "Heat";
  item.year = 1995;
  item.file_path = std::move(path);
  return item;
}

// Adds an empty general section beside movies; returns new_path, or an empty string after a
// recorded failure.
std::string proposed(const MovieItem& item, const Json& movies, std::string_view tmpl = kTemplate) {
  auto op = build_movie_destination(item, tmpl, Json{{"movies", movies}, {"general", Json::object()}});
  EXPECT_TRUE(op.has_value()) << op.error();
  return op ? op->new_path : std::string();
}

TEST(MovieDestination, WorkedExample) {
  // The brace tag in the file name appends " Extended Edition" to the rendered name. Default
  // settings then add the movie's own folder, named by the title without the year.
  auto op = build_movie_destination(heat("D:/Films/Heat.1995.{edition-Extended}.mkv"), kTemplate,
                                    Json{{"movies", Json::object()}});
  ASSERT_TRUE(op) << op.error();
  EXPECT_EQ(op->operation_type, "rename");
  EXPECT_EQ(op->original_path, "D:/Films/Heat.1995.{edition-Extended}.mkv");
  EXPECT_EQ(op->new_path, "Heat/Heat (1995) Extended Edition.mkv");
  EXPECT_EQ(op->operation_id, "movie_k1");
  EXPECT_FALSE(op->backup_path);
}

TEST(MovieDestination, EditionText) {
  const Json none = {{"ownFolderPerMovie", false}};
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"D:/F/Heat {edition-Directors Cut}.mkv", "Heat (1995) Director's Cut Cut.mkv"},
      {"D:/F/Heat {edition-dc,directors}.mkv", "Heat (1995) Director's Cut.mkv"},
      {"D:/F/Heat {edition- }(edition-IMAX).mkv", "Heat (1995) IMAX Edition.mkv"},  // no word: next pattern
      {"D:/F/[edition-4k] Heat (edition-uhd) {edition-Gold}.mkv", "Heat (1995) Gold Edition.mkv"},
      {"D:/{edition-UNRATED}/Heat.mkv", "Heat (1995) Unrated.mkv"},  // a folder's tag counts too
      {"D:/F/Heat {edition-Mine}", "Heat (1995) Mine"},              // no extension: at the end
      {"D:/F/Heat [edition-ÉTÉ]", "Heat (1995) ÉTÉ"},
  };
  // A tag in braces wins over the parenthesised and square-bracket forms, and a tag with only
  // blanks after the dash falls through to the next form. The whole path is searched, folders
  // included, and with no extension the edition text goes at the very end.
  for (const auto& [path, name] : rows) EXPECT_EQ(proposed(heat(path), none), name) << path;
  // The name already holds the edition text (any case) or a tag of its own: nothing is added.
  EXPECT_EQ(proposed(heat("D:/F/Heat {edition-Extended}.mkv"), none, "{title} extended edition"),
            "Heat extended edition.mkv");
  EXPECT_EQ(proposed(heat("D:/F/Heat {edition-Extended}.mkv"), none, "{title} {Edition-x}"), "Heat {Edition-x}.mkv");
}

TEST(MovieDestination, GroupingFolders) {
  MovieItem item = heat("D:/F/heat.mkv");
  // alpha files under the first letter, and genre under the first genre or Movies when there are
  // none. year_decade files under the ten-year span and alpha_ranges under a letter range. In each
  // of these, the movie folder carries the year except under year_decade, and an unknown value
  // falls back to a plain title folder.
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha"}}), "H/Heat (1995)/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, {{"folderStructure", "genre"}}), "Movies/Heat (1995)/Heat (1995).mkv");
  item.genres = {"Crime", "Drama"};
  EXPECT_EQ(proposed(item, {{"folderStructure", "genre"}}), "Crime/Heat (1995)/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, {{"folderStructure", "year_decade"}}), "1990-1999/Heat/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha_ranges"}}), "G-I/Heat (1995)/Heat (1995).mkv");
  // The year prefix replaces the letter folder, as rewrite_path_segments shows below.
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha"}, {"chronologicalPrefix", "year"}}),
            "1995 - Heat (1995)/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, {{"folderStructure", "bogus"}}), "Heat/Heat (1995).mkv");

  item.year.reset();
  // With no year, year_decade files under Undated with no movie folder, and the year prefix adds
  // nothing.
  EXPECT_EQ(proposed(item, {{"folderStructure", "year_decade"}, {"chronologicalPrefix", "year"}}), "Undated/Heat.mkv");
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha"}}), "H/Heat/Heat.mkv");

  item.title = "ßeta";
  // ß upper-cases to SS for the letter folder. A lower-case title still files under H for alpha,
  // but under Other for alpha_ranges.
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha"}}), "SS/ßeta/ßeta.mkv");
  item.title = "heat";
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha"}}), "H/heat/heat.mkv");
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha_ranges"}}), "Other/heat/heat.mkv");
  item.title = "Zulu";
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha_ranges"}}), "V-Z/Zulu/Zulu.mkv");

  // "H/Heat (1995)" loses its letter folder and gains the prefix. "X/1995 - Heat" already carries
  // it and comes back unchanged, and a lone "Undated" just gains it.
  EXPECT_EQ(rewrite_path_segments("H/Heat (1995)", 1995), "1995 - Heat (1995)");
  EXPECT_EQ(rewrite_path_segments("X/1995 - Heat", 1995), "X/1995 - Heat");
  EXPECT_EQ(rewrite_path_segments("Undated", 1995), "1995 - Undated");
}

TEST(MovieDestination, CollectionFolder) {
  MovieItem item = heat("D:/F/heat.mkv");
  item.collection = "Crime Saga";
  // By default a collection folder takes the place of the title folder, and format shapes the
  // collection folder's name. Mode never, or enabled false, gives back the normal title folder,
  // and under a grouping folder the collection sits inside the movie folder.
  EXPECT_EQ(proposed(item, Json::object()), "Crime Saga/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, {{"collections", {{"format", "{collection} Collection"}}}}),
            "Crime Saga Collection/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, {{"collections", {{"mode", 5}}}}), "Crime Saga/Heat (1995).mkv");  // a number: "always"
  EXPECT_EQ(proposed(item, {{"collections", {{"mode", "never"}}}}), "Heat/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, {{"collections", {{"enabled", false}}}}), "Heat/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, {{"folderStructure", "alpha"}}), "H/Heat (1995)/Crime Saga/Heat (1995).mkv");
  EXPECT_EQ(proposed(item, Json::object(), "{title}/{title}"), "Crime Saga/Heat.mkv");  // template folders go
}

TEST(MovieDestination, OwnFolderNormalisationAndCleaning) {
  MovieItem item = heat("D:/F/heat.mkv");
  // ownFolderPerMovie false puts the file straight in the destination.
  EXPECT_EQ(proposed(item, {{"ownFolderPerMovie", false}}), "Heat (1995).mkv");
  // A movies value that is not an object still counts as present and acts as defaults.
  EXPECT_EQ(build_movie_destination(item, kTemplate, Json{{"movies", 3}})->new_path, "Heat/Heat (1995).mkv");
  item.title = "Ame\u0301lie: A/B?";
  EXPECT_EQ(proposed(item, Json::object(), "{title}"), "Am\u00e9lie_ A/B_.mkv");  // a "/" in the title: no own folder
  item.title = "Ame\u0301lie?";
  EXPECT_EQ(proposed(item, Json::object(), "{title}"), "Am\u00e9lie/Am\u00e9lie_.mkv");
  item.title = ":";
  EXPECT_EQ(proposed(item, Json::object(), "x"), "x.mkv");  // nothing left for a folder name
  item.title = "..";
  EXPECT_EQ(proposed(item, Json::object(), "x"), "x.mkv");
  EXPECT_EQ(proposed(heat(), Json::object(), "/{title}{ext}"), "Heat.mkv");  // never starts with "/"
  // No extension on the original means none on the result.
  EXPECT_EQ(proposed(heat("D:/F/Heat"), Json::object()), "Heat/Heat (1995)");
  item = heat();
  item.imdb_id = "tt1";
  item.tvdb_id = "7";
  // The brackets around {ids} mark an optional part rather than literal text, so only the ids
  // remain, and the empty {tmdb} adds nothing.
  EXPECT_EQ(proposed(item, {{"ownFolderPerMovie", false}}, "{title} [{ids}] {imdb}{tmdb}"), "Heat imdb_tt1,tvdb_7 tt1.mkv");
}

TEST(MovieDestination, MissingMovieSettingsFails) {
  // A movies key is required; a null value counts as present and gives defaults.
  for (const Json& settings : {Json::object(), Json{{"general", Json::object()}}, Json(nullptr), Json::array()}) {
    auto op = build_movie_destination(heat(), kTemplate, settings);
    ASSERT_FALSE(op);
    EXPECT_EQ(op.error(), "Missing movie settings");
  }
  EXPECT_TRUE(build_movie_destination(heat(), kTemplate, Json{{"movies", nullptr}}));
}

// Prefixes the body with OK or ERR, so one comparison checks both the status and the output.
std::string destinations(const Json& request) {
  auto answer = testing::call_command("compute_movie_destinations", Json{{"request", request}});
  return (answer.ok ? "OK " : "ERR ") + answer.body;
}

// One request item; base_name is the already rendered name and defaults to the year form.
Json item(const std::string& key, const std::string& path, const std::string& title,
          const std::string& base = "Heat (1995).mkv") {
  return Json{{"rating_key", key}, {"original_path", path}, {"base_name", base}, {"title", title}};
}

TEST(MovieDestinations, WorkedRows) {
  const Json request = {
      {"settings", {{"movies", Json::object()}}},
      {"library_roots", {"D:\\Media\\Movies\\"}},
      {"items",
       {item("1", "D:\\Media\\Movies\\Heat (1995)\\heat.mkv", "Heat"),
        item("2", "D:\\Media\\Movies\\Crime\\Heat\\heat.mkv", "Heat"),
        item("3", "D:\\Media\\Movies\\heat.mkv", "Heat: Director's Cut"),
        item("4", "E:\\Other\\heat.mkv", "Heat"),
        item("5", "D:\\Media\\Movies2\\Heat.mkv", "Heat"),
        item("6", "d:\\media\\movies\\heat.mkv", "Heat"),
        item("7", "D:\\Media\\Movies\\heat.mkv", ":", "/Heat (1995).mkv"),
        item("8", "D:\\Media\\Movies", "Heat"),
        item("9", "D:\\Media\\Movies\\\\Crime\\\\heat.mkv", "Heat"),
        item("1", "D:\\Media\\Movies\\..\\.\\heat.mkv", "Heat", "a/..\\b.mkv"),
        item("1", "D:\\Media\\Movies\\x.mkv", "Heat", "..")}}};
  // Reading by rating_key: a drive path under the root keeps only what lies below it, matched
  // without regard to letter case (6). The match holds only at a separator, so Movies2 falls
  // outside the root (5). A path outside every root keeps its full folder with '/' separators (4,
  // 5). '.' and '..' segments become '_' and never climb, and a lone ".." base_name becomes "_"
  // (the later 1 rows). A leading '/' in base_name is dropped (7), and rows that share a key are
  // each answered.
  EXPECT_EQ(destinations(request),
            R"(OK [{"rating_key":"1","proposed":"Heat (1995)/Heat (1995).mkv"},)"
            R"({"rating_key":"2","proposed":"Crime/Heat/Heat (1995).mkv"},)"
            R"({"rating_key":"3","proposed":"Heat  Director's Cut/Heat (1995).mkv"},)"
            R"({"rating_key":"4","proposed":"E:/Other/Heat (1995).mkv"},)"
            R"({"rating_key":"5","proposed":"D:/Media/Movies2/Heat (1995).mkv"},)"
            R"({"rating_key":"6","proposed":"Heat/Heat (1995).mkv"},)"
            R"({"rating_key":"7","proposed":"Heat (1995).mkv"},)"
            R"({"rating_key":"8","proposed":"Heat/Heat (1995).mkv"},)"
            R"({"rating_key":"9","proposed":"Crime/Heat (1995).mkv"},)"
            R"({"rating_key":"1","proposed":"D:/Media/Movies/_/_/a/.._b.mkv"},)"
            R"({"rating_key":"1","proposed":"Heat/_"}])");
}

TEST(MovieDestinations, RootsAndSettings) {
  // Sends a single item k with the given roots; settings default to an empty movies object.
  auto one = [](const Json& roots, const std::string& path, const Json& settings = {{"movies", Json::object()}}) {
    return destinations(Json{{"settings", settings}, {"library_roots", roots}, {"items", {item("k", path, "Heat")}}});
  };
  // Unix roots keep their letter case; a "/" or empty root is ignored; the longest root wins.
  EXPECT_EQ(one({"/data/movies"}, "/data/Movies/x.mkv"), R"(OK [{"rating_key":"k","proposed":"data/Movies/Heat (1995).mkv"}])");
  EXPECT_EQ(one({"/", ""}, "/x.mkv"), R"(OK [{"rating_key":"k","proposed":"Heat/Heat (1995).mkv"}])");
  EXPECT_EQ(one({"/data", "/data/movies/"}, "/data/movies/A/x.mkv"), R"(OK [{"rating_key":"k","proposed":"A/Heat (1995).mkv"}])");
  // Repeated slashes and "." segments in a root are normalised before matching.
  EXPECT_EQ(one({"/data", "/data///movies/./"}, "/data/movies/A/x.mkv"), R"(OK [{"rating_key":"k","proposed":"A/Heat (1995).mkv"}])");
  EXPECT_EQ(one({"/data"}, "/data/x.mkv", {{"movies", {{"ownFolderPerMovie", false}}}}),
            R"(OK [{"rating_key":"k","proposed":"Heat (1995).mkv"}])");
  // A string movies value still counts as present and gives defaults.
  EXPECT_EQ(one({"/data"}, "/data/x.mkv", {{"movies", "yes"}}), R"(OK [{"rating_key":"k","proposed":"Heat/Heat (1995).mkv"}])");
  // UNC roots match without regard to letter case.
  EXPECT_EQ(one({"\\\\NAS\\Films"}, "\\\\nas\\films\\x.mkv"), R"(OK [{"rating_key":"k","proposed":"Heat/Heat (1995).mkv"}])");
  // With no movies key the whole request fails, while a non-object movies value with no items
  // answers an empty list.
  EXPECT_EQ(destinations(Json{{"settings", {{"general", 1}}}, {"library_roots", Json::array()}, {"items", {item("k", "/x", "H")}}}),
            "ERR Missing movie settings");
  EXPECT_EQ(destinations(Json{{"settings", {{"movies", 1}}}, {"library_roots", Json::array()}, {"items", Json::array()}}),
            "OK []");
}

// A "/" the movie template wrote makes the movie's own folder: it replaces the title folder and a
// folder the file sits in that is the movie's own; grouping folders stay; pieces never climb.
TEST(MovieDestinations, TemplateFolders) {
  const std::string base = "Inception (2010)/Inception (2010).mkv";
  struct Case {
    std::string path;
    std::string title;
    std::string base;
    std::string proposed;
  };
  // Rows ending in the bare base sit in the root or in a folder that matches the title. The match
  // ignores case, the year and punctuation, as in inception.2010 and the Kill Bill row, and that
  // folder is replaced. I-L is kept as a grouping folder, and Nolan/Memento, which does not match
  // the title, stays. In base_name, empty segments are dropped, while '.', '..' and backslashes
  // become '_'.
  const std::vector<Case> cases = {
      {"/movies/x.mkv", "Inception", base, base},
      {"/movies/Inception/x.mkv", "Inception", base, base},
      {"/movies/inception.2010/x.mkv", "Inception", base, base},
      {"/movies/Inception (2010)/Inception (2010).mkv", "Inception", base, base},
      {"/movies/I-L/x.mkv", "Inception", base, "I-L/" + base},
      {"/movies/I-L/Inception/x.mkv", "Inception", base, "I-L/" + base},
      {"/movies/Nolan/Memento/x.mkv", "Inception", base, "Nolan/Memento/" + base},
      {"/movies/Tarantino/Kill Bill - Vol 1/x.mkv", "Kill Bill: Vol. 1", "Kill Bill Vol. 1/x.mkv", "Tarantino/Kill Bill Vol. 1/x.mkv"},
      {"/movies/x.mkv", "?", "Trilogy/Film (1999)/Film.mkv", "Trilogy/Film (1999)/Film.mkv"},
      {"/movies/x.mkv", "Heat", "../..//./Heat.mkv", "_/_/_/Heat.mkv"},
      {"/movies/x.mkv", "Heat", "a\\b/Heat.mkv", "a_b/Heat.mkv"},
  };
  Json items = Json::array();
  for (const Case& c : cases) items.push_back(item("k", c.path, c.title, c.base));
  // Every row must come out the same with ownFolderPerMovie on and off.
  for (const Json& movies : {Json::object(), Json{{"ownFolderPerMovie", false}}}) {
    const std::string text = destinations(Json{{"settings", {{"movies", movies}}}, {"library_roots", {"/movies"}}, {"items", items}});
    // substr(3) drops the "OK " prefix that destinations() adds.
    const Json rows = Json::parse(text.substr(3));
    ASSERT_EQ(rows.size(), cases.size()) << text;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(rows[i]["proposed"], cases[i].proposed) << cases[i].path << " with " << cases[i].base << ", " << movies;
    }
  }
}

}  // namespace
}  // namespace kestrova
