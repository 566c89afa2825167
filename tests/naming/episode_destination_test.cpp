/*
 * Tests build_tv_destination, which turns an episode item, a name template and the settings' tv
 * section into a rename operation with a relative new_path. It also tests the find_season_episode
 * and two_digit_number helpers. The original file's extension is appended to the rendered name,
 * and a season folder is prefixed unless seasonFolders is false. Characters such as ':' and '?'
 * become '_', and multi-episode values come from an SxxEyyEzz marker in the file name.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "naming/episode_destination.h"

namespace kestrova {
namespace {

using Json = nlohmann::json;

// A season 1, episode 2 item with a backslash path; only that path's file name and extension feed
// the result.
EpisodeItem pilot(std::string file = "D:\\TV\\Show\\Season 01\\Show - S01E02.mkv") {
  EpisodeItem item;
  item.rating_key = "e1";
  item.title = "Pilot";
  item.file_path = std::move(file);
  item.show_title = "Show";
  item.season_title = "Season 01";
  item.season = 1;
  item.episode = 2;
  return item;
}

// Returns new_path for the given tv settings, or an empty string after a recorded failure.
std::string proposed(const EpisodeItem& item, const Json& tv, std::string_view tmpl) {
  auto op = build_tv_destination(item, tmpl, Json{{"tv", tv}});
  EXPECT_TRUE(op) << op.error();
  return op ? op->new_path : std::string();
}

TEST(EpisodeDestination, NamesWithSeasonFolder) {
  auto op = build_tv_destination(pilot(), "{grandparentTitle} - S{parentIndex:02}E{index:02} - {title}",
                                 Json{{"tv", Json::object()}});
  ASSERT_TRUE(op) << op.error();
  EXPECT_EQ(op->new_path, "Season 01/Show - S01E02 - Pilot.mkv");
  EXPECT_EQ(op->original_path, "D:\\TV\\Show\\Season 01\\Show - S01E02.mkv");
  EXPECT_EQ(op->operation_id, "episode_e1");
  EXPECT_EQ(op->operation_type, "rename");
  // The default template's names are in the value table too.
  EXPECT_EQ(proposed(pilot(), {{"seasonFolders", false}}, "{showTitle} - S{season:02}E{episode:02} - {title}{ext}"),
            "Show - S01E02 - Pilot.mkv");
  EXPECT_EQ(proposed(pilot(), Json::object(), "{grandparentTitle}/{title}"), "Show/Pilot.mkv");  // own folders
  // An original with no extension adds none.
  EXPECT_EQ(proposed(pilot("D:\\TV\\Show - S01E02"), {{"seasonFolders", false}}, "{title}"), "Pilot");
  EXPECT_EQ(proposed(pilot(), Json::object(), "{title}: {parentTitle}?"), "Season 01/Pilot_ Season 01_.mkv");

  EpisodeItem accented = pilot();
  // The title holds 'e' plus a combining accent, and the output is composed into the single é code
  // point.
  accented.title = "Caf\u0065\u0301";
  EXPECT_EQ(proposed(accented, {{"seasonFolders", false}}, "{title}"), "Caf\u00e9.mkv");

  accented.imdb_id = "tt0000001";
  accented.tvdb_id = "12345";
  // {ids} joins the set ids as name_value pairs with commas. The unset {tmdb} renders empty, and
  // the doubled space it would leave collapses to one.
  EXPECT_EQ(proposed(accented, {{"seasonFolders", false}}, "{ids} {imdb} {tmdb} {tvdb}"),
            "imdb_tt0000001,tvdb_12345 tt0000001 12345.mkv");
}

TEST(EpisodeDestination, SeasonFolders) {
  // Season 0 becomes Specials unless detectOVAsSeason00 is exactly false; a string such as "no"
  // does not count. Other seasons pad to two digits, while 123 and -1 print as they are.
  const std::vector<std::tuple<std::int32_t, Json, std::string>> rows = {
      {0, Json::object(), "Specials"},
      {0, {{"detectOVAsSeason00", true}}, "Specials"},
      {0, {{"detectOVAsSeason00", "no"}}, "Specials"},
      {0, {{"detectOVAsSeason00", false}}, "Season 00"},
      {1, {{"detectOVAsSeason00", false}}, "Season 01"},
      {7, Json::object(), "Season 07"},
      {12, Json::object(), "Season 12"},
      {123, Json::object(), "Season 123"},
      {-1, Json::object(), "Season -1"},
  };
  for (const auto& [season, tv, folder] : rows) {
    EpisodeItem item = pilot();
    item.season = season;
    EXPECT_EQ(proposed(item, tv, "{title}"), folder + "/Pilot.mkv") << season;
  }
}

TEST(EpisodeDestination, MultiEpisodeFiles) {
  // A bracketed part is dropped whole when its value is empty, so a file with no usable range
  // keeps just the title.
  const std::string tmpl = "{title}[ {multiEpisodeStart}][ {multiEpisodeEnd}][ {multiEpisodeRange}]";
  // E01E11 yields a range but E01E12 does not, and a second number equal to or below the first
  // gives none. The letter e matches in either case.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Show - S01E01E02 - Pilot.mkv", "Pilot 1 2 E01-E02.mkv"},
      {"Show - S01E04-E06.mkv", "Pilot 4 6 E04-E06.mkv"},
      {"Show - S01e01E11.mkv", "Pilot 1 11 E01-E11.mkv"},
      {"Show - S01E01E12.mkv", "Pilot.mkv"},
      {"Show - S01E05E04.mkv", "Pilot.mkv"},
      {"Show - S01E05E05.mkv", "Pilot.mkv"},
      {"Show - S01E01.mkv", "Pilot.mkv"},
      {"Show - S01E01E03 E04E05.mkv", "Pilot 1 3 E01-E03.mkv"},  // only the first match
      {"Show - S01E\u0660\u0661E\u0660\u0662.mkv", "Pilot.mkv"}, // Arabic-Indic digits: no match
      {"E01E02\\Show.mkv", "Pilot.mkv"},                          // only the file name is read
  };
  for (const auto& [file, name] : rows) {
    EXPECT_EQ(proposed(pilot("D:\\TV\\" + file), {{"seasonFolders", false}}, tmpl), name) << file;
  }
  // With normalizeMultiEpisode false, the range values stay empty.
  EXPECT_EQ(proposed(pilot("D:\\TV\\Show - S01E01E02.mkv"), {{"seasonFolders", false}, {"normalizeMultiEpisode", false}},
                     tmpl),
            "Pilot.mkv");
}

TEST(EpisodeDestination, TvSettingsRequired) {
  // Settings with no tv key, or settings that are not an object, fail; a tv key holding null
  // passes and uses defaults.
  for (const Json& settings : {Json::object(), Json{{"general", Json::object()}}, Json("tv")}) {
    auto op = build_tv_destination(pilot(), "{title}", settings);
    ASSERT_FALSE(op);
    EXPECT_EQ(op.error(), "Missing TV settings");
  }
  auto op = build_tv_destination(pilot(), "{title}", Json{{"tv", nullptr}});
  ASSERT_TRUE(op);
  EXPECT_EQ(op->new_path, "Season 01/Pilot.mkv");
}

TEST(EpisodeDestination, SeasonEpisodeMarker) {
  EXPECT_EQ(find_season_episode("Show - S03E07.mkv")->second, 7);
  EXPECT_EQ(find_season_episode("s02e05")->first, 2);
  EXPECT_FALSE(find_season_episode("Show - 3x07.mkv"));
  EXPECT_FALSE(find_season_episode("S\u0660\u0663E07"));
  // Negative numbers are not padded: -3 stays "-3".
  EXPECT_EQ(two_digit_number(3), "03");
  EXPECT_EQ(two_digit_number(-3), "-3");
  EXPECT_EQ(two_digit_number(-12), "-12");
}

}  // namespace
}  // namespace kestrova
