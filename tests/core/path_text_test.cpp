#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/path_text.h"
#include "support/test_support.h"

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
      {"./.", nullptr},
      {"./", nullptr},
      {"./a", "a"},
      {"a/./.", "a"},
      {"a/../b", "b"},
      {"C:\\x\\.\\", "x"},
      {"\\\\?\\UNC\\nas\\share\\f.mkv", "f.mkv"},
      {"\\\\?\\UNC\\nas\\share", nullptr},
      {"\\\\.\\pipe", nullptr},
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

// The one rule for "does this path lie under that root", as the path mappings, the rename engine
// and the clean-up of emptied folders all use it.
TEST(PathText, LiesUnderRoot) {
  constexpr auto L = PathRules::Local;
  constexpr auto W = PathRules::Windows;
  struct Row {
    std::string path;
    std::string root;
    PathRules rules;
    bool under;
  };
  const Row rows[] = {
      // Pieces end where a separator is.
      {"/data/media", "/data/media", L, true},
      {"/data/media/tv/x.mkv", "/data/media", L, true},
      {"/data/mediax/x.mkv", "/data/media", L, false},
      {"/data/medi", "/data/media", L, false},
      {"/data", "/data/media", L, false},
      // One spelling on either side: separators in a row count as one, trailing ones and "."
      // pieces count for nothing.
      {"/data/media/", "/data/media", L, true},
      {"/data/media/x", "/data/media/", L, true},
      {"/data/media//x", "/data/media", L, true},
      {"/data//media/x", "/data/media", L, true},
      {"/data/./media/x", "/data/media", L, true},
      {"/data/media/x", "/data/media/.//", L, true},
      {"//data/media/x", "/data///media", L, true},
      {"/data/media../x", "/data/media//", L, false},
      {"/data/mediax", "/data/media/.", L, false},
      {"data/media", "/data/media", L, false},
      // A root that is only a separator holds only itself, however many it has.
      {"/x", "/", L, false},
      {"//x", "/", L, false},
      {"/x", "//", L, false},
      {"//", "/", L, true},
      {"/", "/", L, true},
      {"/", "", L, false},
      {"/x", ".", L, false},
      // Letter case counts on a local mapping and is ignored (ASCII only) on a Windows one.
      {"/mnt/Linux/a", "/mnt/Linux", L, true},
      {"/mnt/linux/a", "/mnt/Linux", L, false},
      {"/MNT/linux/a", "/mnt/Linux", W, true},
      {"/médias/a", "/MÉDIAS", W, false},
      // "\" separates only on a Windows mapping; there it matches "/" too.
      {"D:\\MEDIA", "D:\\Media", W, true},
      {"d:/media/x.mkv", "D:\\Media", W, true},
      {"D:\\Mediax\\a", "D:\\Media", W, false},
      {"D:\\x", "D:\\", W, true},
      {"d:\\\\Media\\.\\x", "D:/media//", W, true},
      {"\\\\nas\\share\\x", "\\\\NAS\\share", W, true},
      {"\\nas\\share\\x", "\\\\nas\\share", W, false},  // not the share of that name
      {"/mnt/a\\b", "/mnt/a", L, false},
      {"/mnt/a\\b/c", "/mnt/a\\b", L, true},
      // A ".." piece or a NUL byte lies under nothing; an empty root holds nothing.
      {"/mnt/Linux/../../etc/passwd", "/mnt/Linux", L, false},
      {"/mnt/Linux/a/..", "/mnt/Linux", L, false},
      {"D:\\Media\\..\\x", "D:\\Media", W, false},
      {"/mnt/a\\..\\b", "/mnt", L, true},  // one piece named "a\..\b" on this build
      {"/mnt/Linux/a..b", "/mnt/Linux", L, true},
      {std::string("/mnt/Linux/a\0/b", 15), "/mnt/Linux", L, false},
      {"/anything", "", L, false},
      {"", "", W, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(lies_under_root(r.path, r.root, r.rules), r.under)
        << "path \"" << r.path << "\" root \"" << r.root << "\" " << (r.rules == W ? "windows" : "local");
  }
}

// The one spelling every check reads, and where a path goes on below a root however either is
// spelled: the rest starts after the path's piece that matches the root's last one.
TEST(PathText, NormalFormAndTheRestBelowARoot) {
  struct Normal {
    std::string path;
    std::optional<std::string> normal;
  };
  const Normal normals[] = {
      {"/lib", "/lib"},
      {"/lib/", "/lib"},
      {"/lib//", "/lib"},
      {"//lib///a//b.mkv///", "/lib/a/b.mkv"},
      {"/lib/.//./a/.", "/lib/a"},
      {"/", "/"},
      {"//", "/"},
      {"/./", "/"},
      {"a/./b/", "a/b"},
      {".", ""},
      {"", ""},
      {"/lib/x../a", "/lib/x../a"},
      {"/lib/a\\..\\b", "/lib/a\\..\\b"},  // one name on this build
      {"/lib/../x", std::nullopt},
      {"/lib/x/..", std::nullopt},
      {std::string("/lib/a\0b", 9), std::nullopt},
  };
  for (const auto& n : normals) EXPECT_EQ(normal_local_path(n.path), n.normal) << n.path;

  struct Rest {
    std::string path;
    std::string root;
    std::optional<std::string> rest;
  };
  const Rest rests[] = {
      {"/lib/x../victim/f.mkv", "/lib//", "/x../victim/f.mkv"},
      {"/lib/x../victim/f.mkv", "/lib/.//", "/x../victim/f.mkv"},
      {"/lib//x../victim", "/lib///", "//x../victim"},
      {"//lib/./a", "/lib", "/./a"},
      {"/lib", "/lib//", ""},
      {"/lib/", "/lib", "/"},
      {"/", "//", "/"},
      {"/lib/x", "/", std::nullopt},
      {"/lib/x", "//", std::nullopt},
      {"/lib/x/../../etc", "/lib//", std::nullopt},
  };
  for (const auto& r : rests) {
    auto rest = path_below_root(r.path, r.root, PathRules::Local);
    EXPECT_EQ(rest ? std::optional<std::string>(*rest) : std::nullopt, r.rest) << r.path << " under " << r.root;
  }
  // The rest's pieces, in the same normal form.
  EXPECT_EQ(normal_path_pieces("//x..//./victim/"), (std::vector<std::string_view>{"x..", "victim"}));
  EXPECT_EQ(normal_path_pieces("/a\\b"), (std::vector<std::string_view>{"a\\b"}));
  EXPECT_EQ(normal_path_pieces("\\a\\.\\b", PathRules::Windows), (std::vector<std::string_view>{"a", "b"}));
}

TEST(PathText, FileNamePiecesAndParent) {
  struct Row {
    const char* path;
    const char* name;
    const char* stem;
    const char* extension;  // nullptr: none
    const char* parent;
  };
  const Row rows[] = {
      {"/m/Show/e1.mkv", "e1.mkv", "e1", "mkv", "/m/Show"},
      {"/m/Show/e1.en.srt", "e1.en.srt", "e1.en", "srt", "/m/Show"},
      {"/m/a/b/", "b", "b", nullptr, "/m/a"},
      {"/m/.hidden", ".hidden", ".hidden", nullptr, "/m"},
      {"/m/..", "..", "..", nullptr, "/m"},
      {"/x.", "x.", "x", "", "/"},
      {"name", "name", "name", nullptr, ""},
      {"/", "", "", nullptr, "/"},
      {"", "", "", nullptr, ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(path_file_name(r.path), r.name) << r.path;
    EXPECT_EQ(path_file_stem(r.path), r.stem) << r.path;
    auto extension = path_extension(r.path);
    if (r.extension) EXPECT_EQ(extension.value_or("(none)"), r.extension) << r.path;
    else EXPECT_FALSE(extension) << r.path;
    EXPECT_EQ(parent_folder(r.path), r.parent) << r.path;
  }
}

// Where a path really is, on real folders: <dir>/lib holds a link out of it, a link within it, a
// link that leads nowhere and a file that is a link out; <dir>/root-link is a link to the library.
TEST(PathText, RealLocationResolvesEveryLinkOnTheWay) {
  namespace fs = std::filesystem;
  kestrova::testing::TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  const std::string b = base.string();
  fs::create_directories(base / "lib/Real/Film");
  fs::create_directories(base / "elsewhere");
  kestrova::testing::write_file(base / "elsewhere/x.srt", "x");
  kestrova::testing::write_file(base / "lib/Real/plain.mkv", "x");
  fs::create_directory_symlink(base / "elsewhere", base / "lib/linkout");
  fs::create_directory_symlink("Real", base / "lib/linkin");
  fs::create_directory_symlink(base / "gone", base / "lib/dangling");
  fs::create_symlink(base / "elsewhere/x.srt", base / "lib/Real/x.srt");
  fs::create_directory_symlink(base / "lib", base / "root-link");
  const std::string real_root = b + "/lib";
  std::string too_long;  // 20 pieces of 240 bytes
  for (int i = 0; i < 20; ++i) too_long += std::string(240, static_cast<char>('a' + i)) + "/";
  too_long += "a.mkv";

  struct Case {
    std::string path;
    FinalPiece final_piece;
    std::optional<std::string> real;
  };
  const Case cases[] = {
      {b + "/lib/Real/Film/a.mkv", FinalPiece::Kept, b + "/lib/Real/Film/a.mkv"},
      // Pieces that do not exist yet are taken as written below the deepest one that does.
      {b + "/lib/New/Deeper/a.mkv", FinalPiece::Followed, b + "/lib/New/Deeper/a.mkv"},
      {b + "/lib/linkout/linkout.mkv", FinalPiece::Kept, b + "/elsewhere/linkout.mkv"},
      {b + "/lib/linkout/new/sub", FinalPiece::Kept, b + "/elsewhere/new/sub"},
      {b + "/lib/linkin/Film/a.mkv", FinalPiece::Kept, b + "/lib/Real/Film/a.mkv"},
      {b + "/root-link/Real/a.mkv", FinalPiece::Kept, b + "/lib/Real/a.mkv"},
      // A file that is a link: moved as the entry it is, written through to where it leads.
      {b + "/lib/Real/x.srt", FinalPiece::Kept, b + "/lib/Real/x.srt"},
      {b + "/lib/Real/x.srt", FinalPiece::Followed, b + "/elsewhere/x.srt"},
      // A link that leads nowhere yet could be made to lead anywhere.
      {b + "/lib/dangling/a.mkv", FinalPiece::Kept, std::nullopt},
      {b + "/lib/dangling", FinalPiece::Followed, std::nullopt},
      {b + "/lib/Real/../../elsewhere/a.mkv", FinalPiece::Kept, std::nullopt},
      // Any spelling of a path is the place it names: separators in a row and "." pieces count
      // for nothing, so a link before a doubled separator is still a link.
      {b + "/lib/./Real/a.mkv", FinalPiece::Kept, b + "/lib/Real/a.mkv"},
      {"/" + b + "//lib///Real/Film/./a.mkv/", FinalPiece::Kept, b + "/lib/Real/Film/a.mkv"},
      {b + "/lib/dangling//a.mkv", FinalPiece::Kept, std::nullopt},
      {b + "/lib/dangling//", FinalPiece::Followed, std::nullopt},
      {b + "/lib/Real/x.srt//a.srt", FinalPiece::Kept, b + "/elsewhere/x.srt/a.srt"},
      {b + "/lib/Real/x.srt//a.srt", FinalPiece::Followed, b + "/elsewhere/x.srt/a.srt"},
      {b + "/lib/Real//x.srt/", FinalPiece::Followed, b + "/elsewhere/x.srt"},
      {b + "/lib/linkout//new.mkv", FinalPiece::Kept, b + "/elsewhere/new.mkv"},
      {"lib/Real/a.mkv", FinalPiece::Kept, std::nullopt},
      {b + "/lib/Real/a" + std::string(1, '\0') + ".mkv", FinalPiece::Kept, std::nullopt},
      // A file where a folder should be: nothing can be made through it, the place is as written.
      {b + "/lib/Real/plain.mkv/inside/a.mkv", FinalPiece::Kept, b + "/lib/Real/plain.mkv/inside/a.mkv"},
      // So is a name the system refuses as too long (a piece over 255 bytes, a path over 4096):
      // it lies where it is written, and whatever uses it fails with the system's reason.
      {b + "/lib/Real/" + std::string(256, 'n') + "/a.mkv", FinalPiece::Kept,
       b + "/lib/Real/" + std::string(256, 'n') + "/a.mkv"},
      {b + "/lib/Real/" + std::string(256, 'n'), FinalPiece::Followed, b + "/lib/Real/" + std::string(256, 'n')},
      {b + "/lib/Real/" + too_long, FinalPiece::Kept, b + "/lib/Real/" + too_long},
  };
  // One run's cache answers as the whole lookup does, asked first and asked again.
  RealLocations cached;
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      EXPECT_EQ(real_location(c.path, c.final_piece), c.real) << c.path;
      EXPECT_EQ(cached.of(c.path, c.final_piece), c.real) << c.path << " (cached, round " << round << ")";
    }
  }
  // A root that is itself a link counts where it leads.
  EXPECT_EQ(real_location(b + "/root-link", FinalPiece::Followed), real_root);
}
