#include <gtest/gtest.h>

#include "core/path_text.h"

using namespace kestrova;

TEST(PathText, FinalNameByWindowsRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Movies\\A (2000)\\A.mkv", "A.mkv"},
      {"/data/media/A.mkv/", "A.mkv"},
      {"/data/media/A.mkv//.", "A.mkv"},
      {"relative\\dir/file.srt", "file.srt"},
      {"A.mkv", "A.mkv"},
      {"C:A.mkv", "A.mkv"},
      {"\\\\nas\\share\\Movies", "Movies"},
      {"//nas/share/x.mkv", "x.mkv"},
      {"\\\\?\\C:\\x\\y.mkv", "y.mkv"},
      {"", nullptr},
      {"C:\\", nullptr},
      {"C:", nullptr},
      {"/", nullptr},
      {"\\\\nas\\share", nullptr},
      {"\\\\nas\\share\\", nullptr},
      {"/data/..", nullptr},
      {"..", nullptr},
      {".", nullptr},
  };
  for (const auto& [path, name] : cases) {
    auto got = path_final_name(path);
    if (name) EXPECT_EQ(got.value_or("(none)"), name) << path;
    else EXPECT_FALSE(got) << path << " gave " << *got;
  }
}

TEST(PathText, JoinAddsOneSeparatorOfTheGivenStyle) {
  EXPECT_EQ(join_path_piece("D:\\Media", "x", '\\'), "D:\\Media\\x");
  EXPECT_EQ(join_path_piece("D:\\", "x", '\\'), "D:\\x");
  EXPECT_EQ(join_path_piece("D:/", "x", '\\'), "D:/x");
  EXPECT_EQ(join_path_piece("", "x", '\\'), "x");
  EXPECT_EQ(join_path_piece("/mnt/media", "x"), "/mnt/media/x");
  EXPECT_EQ(join_path_piece("/mnt/media/", "x"), "/mnt/media/x");
  EXPECT_EQ(join_path_piece("/", "x"), "/x");
  // On this build a backslash is part of a local name.
  EXPECT_EQ(join_path_piece("/mnt/odd\\", "x"), "/mnt/odd\\/x");
}

TEST(PathText, SplitDropsEmptyPiecesOnly) {
  auto pieces = split_path_pieces("//a\\\\b/./../c/");
  std::vector<std::string_view> expected = {"a", "b", ".", "..", "c"};
  EXPECT_EQ(pieces, expected);
  EXPECT_TRUE(split_path_pieces("///").empty());
}
