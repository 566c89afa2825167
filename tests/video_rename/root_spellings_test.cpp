// A library root may be typed with extra separators or "." pieces; apply, clean-up and undo
// read it as the one folder it names, and nothing beside the library ever changes. A root that is
// only a separator, or one that is not absolute, names no library: nothing is touched through it.
// Real folders: <home>/media is the library, with a folder named "x.." inside it and an empty tree
// <home>/victim/sub/deeper beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/media_home.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::write_file;

class RootSpellings : public testing::MediaHome {
 protected:
  fs::path victim() const { return home_.path() / "victim"; }

  void make_tree() {
    fs::remove_all(media());
    fs::remove_all(victim());
    fs::remove_all(logs());
    put("keep.mkv", "keeps the library folder");
    put("x../victim/f.mkv", "f");
    put("Show/S01/e.mkv", "e");
    fs::create_directories(victim() / "sub/deeper");
  }

  // Every folder and file of the library and beside it, with the files' bytes.
  std::map<std::string, std::string> tree(const fs::path& top) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(top)) {
      out[e.path().string()] = e.is_directory() ? "(folder)" : read_file(e.path());
    }
    return out;
  }

  CommandAnswer apply(const Json& operations) {
    return call_command("apply_video_renames",
                        Json{{"request", {{"operations", operations}, {"server_id", "srv"}, {"_settings", nullptr}}}});
  }
  Json cleanup(const Json& original_paths) {
    auto a = call_command("cleanup_empty_folders",
                          Json{{"request", {{"server_id", "srv"}, {"original_paths", original_paths}}}});
    EXPECT_TRUE(a.ok) << a.body;
    return a.ok ? Json::parse(a.body) : Json();
  }
};

// The process's current folder, for as long as the object lives.
class CurrentFolder {
 public:
  explicit CurrentFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~CurrentFolder() { fs::current_path(before_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  fs::path before_;
};

TEST_F(RootSpellings, NothingBesideTheLibraryChangesWhateverTheRootLooksLike) {
  const std::string m = media().string();
  // A relative root names the library only by way of the current folder.
  const CurrentFolder in_home(home_.path());
  const std::string refused = "Failed to resolve original path: /data/media/x../victim/f.mkv";
  struct Spelling {
    std::string root;
    bool names_the_library;  // false: a root that is only a separator or not absolute, which holds nothing
    std::string refusal;     // apply's answer when it names none
  };
  const Spelling spellings[] = {
      {m, true, ""},
      {m + "/", true, ""},
      {m + "//", true, ""},
      {m + "///", true, ""},
      {m + "/.//", true, ""},
      {"/", false, refused},
      {"//", false, refused},
      {"media", false, refused + ": it lies outside the library folder media"},
      {"./media//", false, refused + ": it lies outside the library folder ./media//"},
  };
  for (const auto& spelling : spellings) {
    SCOPED_TRACE("local root \"" + spelling.root + "\"");
    make_tree();
    write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", spelling.root)})}});
    // A path typed with the root as the user spelled it.
    auto spelled = [&](const std::string& rest) {
      return spelling.root + (spelling.root.ends_with('/') ? "" : "/") + rest;
    };
    const auto library_before = tree(media());
    const auto beside_before = tree(victim());
    // The crafted path: cut with the root's written length, "/lib//" turns "x../victim" into
    // "../victim", the folder beside the library; with the root "/" a path that begins "//" lay
    // under it.
    const std::string outside = "/" + (victim() / "sub/deeper/f.mkv").string();
    const Json cleaned_paths = Json::array({"/data/media/x../victim/f.mkv", spelled("x../victim/f.mkv"), m + "/x../victim/f.mkv",
                                            spelled("Show/S01/e.mkv"), outside});

    // Apply: a server path with a relative destination, and a local path spelled with the root.
    auto applied = apply(Json::array({op("rename", "/data/media/x../victim/f.mkv", "Moved/f.mkv", "v1"),
                                      op("rename", spelled("Show/S01/e.mkv"), "/data/media/Show/e.mkv", "v2")}));
    if (!spelling.names_the_library) {
      EXPECT_EQ(applied.body, spelling.refusal);
      EXPECT_EQ(call_command("undo_last_rename").body, "No rollback logs found");
      EXPECT_EQ(tree(media()), library_before);
      // Clean-up removes nothing, not even a folder emptied inside the library.
      fs::remove(media() / "Show/S01/e.mkv");
      EXPECT_EQ(cleanup(cleaned_paths)["removed_directories"], Json::array());
      EXPECT_TRUE(fs::is_directory(media() / "Show/S01"));
      EXPECT_EQ(tree(victim()), beside_before);
      continue;
    }
    ASSERT_TRUE(applied.ok) << applied.body;
    EXPECT_EQ(Json::parse(applied.body)["operations_applied"], 2);
    EXPECT_EQ(read_file(media() / "Moved/f.mkv"), "f");
    EXPECT_EQ(read_file(media() / "Show/e.mkv"), "e");
    EXPECT_EQ(tree(victim()), beside_before);

    // Clean-up: the emptied folders inside go, up to the library folder that still holds a file.
    auto cleaned = cleanup(cleaned_paths);
    EXPECT_EQ(cleaned["removed_directories"], Json::array({m + "/Show/S01", m + "/x../victim", m + "/x.."}));
    EXPECT_EQ(cleaned["errors"], Json::array({"Failed to resolve path for empty-folder check: " + outside}));
    EXPECT_EQ(tree(victim()), beside_before);

    // Undo: every file back, the folders the run made gone, the tree as it was.
    auto undone = call_command("undo_last_rename");
    ASSERT_TRUE(undone.ok) << undone.body;
    EXPECT_EQ(Json::parse(undone.body)["operations_applied"], 2);
    EXPECT_EQ(tree(media()), library_before);
    EXPECT_EQ(tree(victim()), beside_before);
  }
}

// A clean-up asked about the crafted path alone, with nothing inside the library to remove.
TEST_F(RootSpellings, CleanUpStartsAtTheFolderThePathNames) {
  const std::string m = media().string();
  put("keep.mkv", "k");
  fs::create_directories(victim() / "sub");
  for (const std::string& root : {m + "//", m + "///", m + "/.//", std::string("/"), std::string("//")}) {
    write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", root)})}});
    auto result = cleanup(Json::array({root + "x../victim/f.mkv", root + "x../victim/sub/f.mkv", m + "/x../victim/f.mkv",
                                       m + "/x../victim/sub/f.mkv", "/data/media/x../victim/sub/f.mkv", "/" + (victim() / "sub/f.mkv").string()}));
    EXPECT_EQ(result["removed_directories"], Json::array()) << root;
    EXPECT_TRUE(fs::is_directory(victim() / "sub")) << root;
  }
}

}  // namespace
}  // namespace kestrova
