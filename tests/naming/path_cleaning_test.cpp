/*
 * Tests the path-cleaning helpers. check_path_safety cleans each "/"-separated piece of a proposed
 * relative path and keeps the separators. replace_forbidden_chars swaps every forbidden character
 * for one replacement. The path_*_any helpers split a path on either "\" or "/".
 */
#include <gtest/gtest.h>

#include "naming/path_cleaning.h"

namespace kestrova {
namespace {

TEST(PathCleaning, ReplacesForbiddenCharactersInEachPieceAndKeepsFolders) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"What If?.mkv", "What If_.mkv"},
      {"A: B <1>.mkv", "A_ B _1_.mkv"},
      {":*?\"<>|", "_______"},
      {"", ""},
      {"Amélie 東京 🎬.mkv", "Amélie 東京 🎬.mkv"},
      {"Season 01/Show - S01E02 - Pilot.mkv", "Season 01/Show - S01E02 - Pilot.mkv"},
      {"Crime/Heat: Cut/Heat.mkv", "Crime/Heat_ Cut/Heat.mkv"},
      {"a\\b/c.mkv", "a_b/c.mkv"},                     // "\" is no separator of a proposal
      {"/Heat.mkv", "Heat.mkv"},                       // never starts with "/"
      {"//Heat/x.mkv", "Heat/x.mkv"},
      {"../x.mkv", "_/x.mkv"},                         // a piece of dots cannot climb
      {"a/./b/.../c.mkv", "a/_/b/_/c.mkv"},
      {"a/..", "a/_"},
      {"..mkv", "..mkv"},
      {"tab\there\x07.mkv", "tabhere.mkv"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(check_path_safety(in), out) << in;
}

TEST(PathCleaning, ReplacerVariants) {
  EXPECT_EQ(replace_forbidden_chars("\\/:*?\"<>|"), "_________");
  // With a blank as the replacement the "/" turns into a blank too, so this helper treats "/" as
  // forbidden where check_path_safety keeps it.
  EXPECT_EQ(replace_forbidden_chars("Heat: Cut/x", ' '), "Heat  Cut x");
}

TEST(PathCleaning, FileNameAndExtensionByWindowsRules) {
  EXPECT_EQ(path_file_name_any("D:\\Media\\a.mkv"), "a.mkv");
  EXPECT_EQ(path_file_name_any("D:/Media/a.mkv"), "a.mkv");
  // A trailing separator is passed over, so the last named folder is the answer; a bare drive root
  // and a ".." piece give the empty text.
  EXPECT_EQ(path_file_name_any("D:\\Media\\"), "Media");
  EXPECT_EQ(path_file_name_any("D:\\"), "");
  EXPECT_EQ(path_file_name_any("a/.."), "");
  EXPECT_EQ(path_extension_any("Film.2000.mkv"), "mkv");
  EXPECT_EQ(path_extension_any("Film"), "");
  EXPECT_EQ(path_extension_any(".nfo"), "");
  EXPECT_EQ(path_extension_any("Film."), "");
  EXPECT_EQ(path_extension_any("D:\\a.b\\Film"), "");
  EXPECT_EQ(path_file_stem_any("D:\\TV\\Show - S01E01.mkv"), "Show - S01E01");
  EXPECT_EQ(path_file_stem_any(".nfo"), ".nfo");
}

}  // namespace
}  // namespace kestrova
