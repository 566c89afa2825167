/*
 * Exercises the cleanup_empty_folders command end to end. Each test lays out folders under the
 * fixture's media and outside roots, and optionally writes path mappings. It then sends original
 * paths in server form (/data/media/...) or local form and checks the reply's removed_directories
 * and errors lists against what is left on disk. The cleanup helper records a failed call as a
 * test failure and returns an empty Json. tree() snapshots both roots so a test can show that
 * nothing changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/media_home.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::write_file;

class CleanupEmptyFolders : public testing::MediaHome {
 protected:
  void SetUp() override {
    MediaHome::SetUp();
    // The outside root sits beside media under the home and gives tests folders that srv's
    // /data/media mapping does not cover; it must exist because tree() iterates it, and
    // recursive_directory_iterator throws on a missing folder.
    fs::create_directories(outside());
  }
  Json cleanup(const Json& original_paths, const std::string& server = "srv") {
    auto a = call_command("cleanup_empty_folders",
                          Json{{"request", {{"server_id", server}, {"original_paths", original_paths}}}});
    EXPECT_TRUE(a.ok) << a.body;
    return a.ok ? Json::parse(a.body) : Json();
  }
  fs::path outside() const { return home_.path() / "outside"; }
  // Every folder and file below the home's media and outside folders.
  std::set<std::string> tree() const {
    std::set<std::string> out;
    for (const auto& root : {media(), outside()}) {
      for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().string());
    }
    return out;
  }
};

TEST_F(CleanupEmptyFolders, SeasonsThenTheShow) {
  fs::create_directories(media() / "TV/Show/Season 01");
  fs::create_directories(media() / "TV/Show/Season 02");
  put("TV/keep.txt", "x");
  // Season 02 is named first and Season 01 twice, in both forms, yet each folder is reported once,
  // Season 01 before Season 02, and Show only after both; TV survives because keep.txt is in it.
  auto result = cleanup(Json::array({"/data/media/TV/Show/Season 02/e2.mkv", local("TV/Show/Season 01/e1.mkv"),
                                     "/data/media/TV/Show/Season 01/e1b.mkv"}));
  EXPECT_EQ(result["removed_directories"],
            Json::array({local("TV/Show/Season 01"), local("TV/Show/Season 02"), local("TV/Show")}));
  EXPECT_EQ(result["errors"], Json::array());
  EXPECT_TRUE(fs::exists(media() / "TV/keep.txt"));
}

TEST_F(CleanupEmptyFolders, AtMostFourFoldersUpAndNeverAboveTheMappedRoot) {
  fs::create_directories(media() / "a/b/c/d/e");
  auto result = cleanup(Json::array({"/data/media/a/b/c/d/e/file.mkv"}));
  // Starting at e, the climb stops after four folders, so a stays even though it is now empty.
  EXPECT_EQ(result["removed_directories"],
            Json::array({local("a/b/c/d/e"), local("a/b/c/d"), local("a/b/c"), local("a/b")}));
  EXPECT_TRUE(fs::exists(media() / "a"));

  // The mapped folder itself goes when it is within reach and empty; its parent never does.
  fs::create_directories(media() / "x");
  fs::remove_all(media() / "a");
  result = cleanup(Json::array({"/data/media/x/file.mkv"}));
  // Start folder x goes, then media itself one step up, since removing a left it empty.
  EXPECT_EQ(result["removed_directories"], Json::array({local("x"), media().string()}));
  EXPECT_TRUE(fs::exists(home_.path()));
}

TEST_F(CleanupEmptyFolders, TouchesNothingButEmptyFoldersUnderTheServersRoots) {
  fs::create_directories(media() / "Movies/Hidden");
  put("Movies/Hidden/.nfo", "");
  fs::create_directories(media() / "Movies/Link target");
  fs::create_directory_symlink(media() / "Movies/Link target", media() / "Movies/Link");
  fs::create_directories(outside() / "empty");
  put("Movies/file-not-folder", "");
  // Another server's mapping never counts.
  auto settings = Json{{"pathMappings", Json::array({mapping("srv", "/data/media", media().string()),
                                                     mapping("other", "/data/other", outside().string())})}};
  write_settings(settings);
  const auto before = tree();

  // Each path is refused for its own reason: Hidden holds a file, Link is a symlink whose empty
  // target also stays, both outside paths fall under the other server's root, and the last start
  // folder is a file.
  auto result = cleanup(Json::array({"/data/media/Movies/Hidden/film.mkv", local("Movies/Link/film.mkv"),
                                     "/data/other/empty/film.mkv", (outside() / "empty/film.mkv").string(),
                                     "/data/media/Movies/file-not-folder/x.mkv"}));
  EXPECT_EQ(result["removed_directories"], Json::array());
  // Only the two paths outside srv's roots produce errors; the others are skipped without one.
  EXPECT_EQ(result["errors"], Json::array({"Failed to resolve path for empty-folder check: /data/other/empty/film.mkv",
                                           "Failed to resolve path for empty-folder check: " +
                                               (outside() / "empty/film.mkv").string()}));
  EXPECT_EQ(tree(), before);
}

TEST_F(CleanupEmptyFolders, EmptyRequestAndServerWithoutMappings) {
  auto result = cleanup(Json::array());
  // With no paths, the reply still carries both keys as empty arrays.
  EXPECT_EQ(result, (Json{{"removed_directories", Json::array()}, {"errors", Json::array()}}));
  fs::create_directories(media() / "a");
  // An unknown server has no mappings, so even a server-form path under /data/media cannot be
  // resolved.
  result = cleanup(Json::array({"/data/media/a/f.mkv"}), "unknown-server");
  EXPECT_EQ(result["errors"], Json::array({"Failed to resolve path for empty-folder check: /data/media/a/f.mkv"}));
  EXPECT_TRUE(fs::exists(media() / "a"));
}

TEST_F(CleanupEmptyFolders, EmptyLocalRootHoldsNothing) {
  fs::create_directories(outside() / "deep/er");
  // The second mapping has an empty local root, which must not make every local path count as
  // inside it.
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", media().string()),
                                                    mapping("srv", "/data/other", "")})}});
  auto result = cleanup(Json::array({(outside() / "deep/er/f.mkv").string()}));
  EXPECT_EQ(result["removed_directories"], Json::array());
  EXPECT_EQ(result["errors"],
            Json::array({"Failed to resolve path for empty-folder check: " + (outside() / "deep/er/f.mkv").string()}));
  EXPECT_TRUE(fs::exists(outside() / "deep/er"));
}

TEST_F(CleanupEmptyFolders, UnreadableSettingsFailWithTwoLogLines) {
  fs::create_directories(media() / "a");
  write_settings_text("{\"pathMappings\": [");
  auto a = call_command("cleanup_empty_folders",
                        Json{{"request", {{"server_id", "srv"}, {"original_paths", {"/data/media/a/f.mkv"}}}}});
  EXPECT_FALSE(a.ok);
  // rfind at position 0 checks only that the body starts with this prefix; the parser's own
  // message after it is not pinned.
  EXPECT_EQ(a.body.rfind("Failed to get settings: Failed to parse settings.json: ", 0), 0u) << a.body;
  auto lines = error_log_lines();
  // One line comes from the settings reader and one from the command, whose message is the same
  // text returned to the caller.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["component"], "get_settings");
  EXPECT_EQ(lines[1]["component"], "cleanup_empty_folders");
  EXPECT_EQ(lines[1]["context"], (Json{{"server_id", "srv"}}));
  EXPECT_EQ(lines[1]["message"], a.body);
  EXPECT_TRUE(fs::exists(media() / "a"));
}

// A path that names a mapped folder and then climbs out of it with ".." lies outside it.
TEST_F(CleanupEmptyFolders, DotDotNeverLeadsOutOfTheMappedRoot) {
  fs::create_directories(outside() / "empty/deeper");
  const auto before = tree();
  auto result = cleanup(Json::array({local("../outside/empty/deeper/film.mkv"), local("../outside/film.mkv"),
                                     local("a/../../outside/empty/film.mkv")}));
  EXPECT_EQ(result["removed_directories"], Json::array());
  EXPECT_EQ(tree(), before);
  EXPECT_TRUE(fs::exists(outside() / "empty/deeper"));
}

// A NUL byte would cut the folder's path short, so that another folder is removed.
TEST_F(CleanupEmptyFolders, APathWithANulByteRemovesNothing) {
  fs::create_directories(media() / "Show/Season 01");
  // std::string(1, '\0') puts a real NUL byte into the path, which a string literal would end at.
  auto result = cleanup(Json::array({local("Show/Season 01") + std::string(1, '\0') + "x/e1.mkv"}));
  EXPECT_EQ(result["removed_directories"], Json::array());
  EXPECT_TRUE(fs::exists(media() / "Show/Season 01"));
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// The start folder is the parent of the named file or folder, whatever the path ends with and in
// whichever form it comes.
TEST_F(CleanupEmptyFolders, ATrailingSeparatorNamesTheSameFileOrFolder) {
  put("keep.txt", "the mapped folder stays");
  struct Setup {
    const char* what;
    bool b_exists;  // "m/a/b" an empty folder, or gone (a moved file's name)
    Json removed;
  };
  // When b is an empty folder, the start folder a still holds it, so nothing goes; when b is gone,
  // a is empty and goes, then m, and media stays because of keep.txt.
  const Setup setups[] = {
      {"b is an empty folder inside a", true, Json::array()},
      {"b was a file of a", false, Json::array({local("m/a"), local("m")})},
  };
  for (const auto& setup : setups) {
    for (const std::string& path : {local("m/a/b"), local("m/a/b") + "/", local("m/a/b") + "//",
                                    std::string("/data/media/m/a/b"), std::string("/data/media/m/a/b/")}) {
      // Each of the five spellings gets a fresh tree, rebuilt here and wiped at the loop's end, so
      // one case's removals cannot affect the next.
      fs::create_directories(media() / (setup.b_exists ? "m/a/b" : "m/a"));
      auto result = cleanup(Json::array({path}));
      EXPECT_EQ(result["removed_directories"], setup.removed) << setup.what << ": " << path;
      EXPECT_EQ(result["errors"], Json::array());
      EXPECT_EQ(fs::exists(media() / "m/a/b"), setup.b_exists) << setup.what << ": " << path;
      fs::remove_all(media() / "m");
    }
  }
  // The file's unchanged content shows the climb stopped at the media folder.
  EXPECT_EQ(read_file(media() / "keep.txt"), "the mapped folder stays");
}

}  // namespace
}  // namespace kestrova
