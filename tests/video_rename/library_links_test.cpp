// A link inside the library never leads a run outside it: apply, undo and clean-up on real
// folders, with <home>/media/linkout a link to <home>/elsewhere. A library folder that is itself a
// link works as any other.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/json_text.h"
#include "support/media_home.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::write_file;

// Every test starts with media()/linkout as a directory link to elsewhere(), so each test can both
// try to cross it and check afterwards that it is still there.
class LibraryLinks : public testing::MediaHome {
 protected:
  void SetUp() override {
    // The base SetUp runs first so that the home and media folders exist; create_directory_symlink
    // throws if the folder that should hold the link is missing.
    MediaHome::SetUp();
    fs::create_directories(elsewhere());
    fs::create_directory_symlink(elsewhere(), media() / "linkout");
  }
  fs::path elsewhere() const { return home_.path() / "elsewhere"; }
  // Every folder and file below the outside folder.
  std::set<std::string> outside_tree() const {
    std::set<std::string> out;
    // recursive_directory_iterator does not follow directory links by default, and a set makes two
    // listings compare without regard to order.
    for (const auto& e : fs::recursive_directory_iterator(elsewhere())) out.insert(e.path().string());
    return out;
  }
  // The operations go out unchanged with server id "srv" and a null _settings; the raw answer is
  // returned so a test can read a refusal's text.
  CommandAnswer apply(const Json& operations) {
    return call_command("apply_video_renames",
                        Json{{"request", {{"operations", operations}, {"server_id", "srv"}, {"_settings", nullptr}}}});
  }
  Json cleanup(const Json& original_paths) {
    // On failure this records the failure and returns a null Json, so the test goes on and its
    // later checks fail on that value instead of on a parse error.
    auto a = call_command("cleanup_empty_folders", Json{{"request", {{"server_id", "srv"}, {"original_paths", original_paths}}}});
    EXPECT_TRUE(a.ok) << a.body;
    return a.ok ? Json::parse(a.body) : Json();
  }
  // This is the tail each refusal from apply is expected to end with, naming media() as the
  // library folder.
  std::string outside_message() const { return ": it lies outside the library folder " + media().string(); }
};

// Three original paths lead behind the link: one in local form, one in server form under
// /data/media, and one directly in the linked folder. Clean-up must remove nothing and report no
// error, leave the outside tree as it was, and keep the link itself.
TEST_F(LibraryLinks, CleanUpNeverRemovesWhatALinkLeadsTo) {
  // emptydir/sub is empty, so only the link stops clean-up from taking it as an empty folder to
  // remove.
  fs::create_directories(elsewhere() / "emptydir/sub");
  const auto before = outside_tree();
  auto result = cleanup(Json::array({local("linkout/emptydir/sub/film.mkv"), "/data/media/linkout/emptydir/sub/e.mkv",
                                     local("linkout/film.mkv")}));
  EXPECT_EQ(result["removed_directories"], Json::array());
  EXPECT_EQ(result["errors"], Json::array());
  EXPECT_EQ(outside_tree(), before);
  EXPECT_TRUE(fs::is_symlink(media() / "linkout"));
}

// Each row follows a valid rename of c.srt. The whole batch must fail with the row's message while
// c.srt stays in place, so every path is checked before any file moves.
TEST_F(LibraryLinks, ApplyRefusesADestinationOrSourceThroughALink) {
  put("Movies/linkout.mkv", "movie");
  write_file(elsewhere() / "x.mkv", "not the library's");
  write_file(elsewhere() / "x.srt", "not the library's");
  put("Movies/c.srt", "c");
  const std::string c = local("Movies/c.srt");
  struct Case {
    Json op;
    std::string expected;
  };
  // The rows cover a relative new path and an absolute new path through the link, an original path
  // in server and in local form, and the backup path of a convert.
  const Case cases[] = {
      // A movie titled "linkout" without a year, proposed into its own folder.
      {op("rename", "/data/media/Movies/linkout.mkv", "linkout/linkout.mkv", "movie_1"),
       "Failed to resolve new path: linkout/linkout.mkv" + outside_message()},
      {op("rename", "/data/media/Movies/linkout.mkv", "/data/media/linkout/new/linkout.mkv", "movie_1"),
       "Failed to resolve new path: /data/media/linkout/new/linkout.mkv" + outside_message()},
      {op("rename", "/data/media/linkout/x.mkv", "Movies/x.mkv", "movie_1"),
       "Failed to resolve original path: /data/media/linkout/x.mkv" + outside_message()},
      {op("move", local("linkout/x.srt"), "Movies/x.srt", "subtitle_1"),
       "Failed to resolve original path: " + local("linkout/x.srt") + outside_message()},
      {op("convert", c, c, "subtitle_1", local("linkout/c.backup")),
       "Failed to resolve backup path: " + local("linkout/c.backup") + outside_message()},
  };
  for (const auto& row : cases) {
    auto answer = apply(Json::array({op("rename", c, "Movies/d.srt", "subtitle_0"), row.op}));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, row.expected);
  }
  EXPECT_EQ(read_file(media() / "Movies/linkout.mkv"), "movie");
  EXPECT_EQ(read_file(media() / "Movies/c.srt"), "c");
  // The outside folder still holds exactly the two files written above: nothing arrived and
  // nothing left.
  EXPECT_EQ(outside_tree(), (std::set<std::string>{(elsewhere() / "x.mkv").string(), (elsewhere() / "x.srt").string()}));
  EXPECT_FALSE(fs::exists(media() / "Movies/x.mkv"));
  // error.log is the only file in the logs folder, so no refused batch wrote a rollback log.
  EXPECT_TRUE(log_files().size() == 1 && log_files()[0] == "error.log");  // no rollback log

  // The same subtitle batch refuses the same way.
  auto a = call_command("apply_renames",
                        Json{{"request", {{"operations", Json::array({op("rename", "/data/media/linkout/x.srt",
                                                                         "/data/media/Movies/x.srt", "subtitle_1")})},
                                          {"server_id", "srv"},
                                          {"_settings", nullptr}}}});
  // The subtitle command apply_renames gives the same refusal for an original path through the
  // link, and the outside file keeps its contents.
  EXPECT_EQ(a.body, "Failed to resolve original path: /data/media/linkout/x.srt" + outside_message());
  EXPECT_EQ(read_file(elsewhere() / "x.srt"), "not the library's");
}

// A link that stays inside the library leads nowhere else: a file renamed within the folder it
// lies in behind such a link is renamed.
TEST_F(LibraryLinks, ALinkWithinTheLibraryKeepsWorking) {
  put("Real/Film/a.mkv", "a");
  // The target "Real" is relative, so it resolves from the link's own folder to media()/Real,
  // which lies inside the library.
  fs::create_directory_symlink("Real", media() / "linkin");
  auto answer = apply(Json::array({op("rename", local("linkin/Film/a.mkv"), local("linkin/Film/b.mkv"), "movie_1")}));
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(Json::parse(answer.body)["success"], true) << answer.body;
  // The renamed file is read through the real folder, which shows that the rename was made on the
  // file behind the link.
  EXPECT_EQ(read_file(media() / "Real/Film/b.mkv"), "a");
}

// A crafted rollback log whose entries lead through the link moves nothing back.
TEST_F(LibraryLinks, UndoRefusesAnEntryThroughALink) {
  write_file(elsewhere() / "x.mkv", "not the library's");
  fs::create_directories(logs());
  // The entry records a successful rename from Movies/x.mkv to linkout/x.mkv, so undoing it would
  // move the outside file into the library.
  write_file(logs() / "rollback_1700000000.json",
             to_pretty_json(Json::array({Json{{"backup_path", nullptr},
                                              {"new_path", local("linkout/x.mkv")},
                                              {"operation_id", "1"},
                                              {"operation_type", "rename"},
                                              {"original_path", local("Movies/x.mkv")},
                                              {"status", "success"}}})));
  auto a = call_command("undo_last_rename");
  // Undo answers ok even when an entry is refused; the failure shows up as success false together
  // with the error list.
  ASSERT_TRUE(a.ok) << a.body;
  const Json result = Json::parse(a.body);
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["errors"], Json::array({"Failed to undo rename " + local("linkout/x.mkv") + " to " +
                                           local("Movies/x.mkv") + ": it lies outside the library folders"}));
  EXPECT_EQ(read_file(elsewhere() / "x.mkv"), "not the library's");
  // Movies does not exist afterwards, so undo did not even create the destination folder.
  EXPECT_FALSE(fs::exists(media() / "Movies"));
}

// The library folder /media/Movies -> /mnt/disk2/Movies: apply, undo and clean-up all work.
TEST_F(LibraryLinks, ALibraryFolderThatIsALinkWorksEndToEnd) {
  // root-link points at media(), and the mapping sends /data/media to root-link, so every resolved
  // path passes through a link.
  fs::create_directory_symlink(media(), home_.path() / "root-link");
  const std::string root = (home_.path() / "root-link").string();
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", root)})}});
  put("Old/film.mkv", "film");
  put("Old/film.en.srt", "subtitle");

  auto answer = apply(Json::array({
      op("rename", "/data/media/Old/film.mkv", "Film (2000)/Film (2000).mkv", "movie_1"),
      op("rename", "/data/media/Old/film.en.srt", "Film (2000)/Film (2000).en.srt", "subtitle_2"),
  }));
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(Json::parse(answer.body)["errors"], Json::array());
  // The relative new paths land under the library folder, here reached through the link.
  EXPECT_EQ(read_file(media() / "Film (2000)/Film (2000).mkv"), "film");
  EXPECT_EQ(read_file(media() / "Film (2000)/Film (2000).en.srt"), "subtitle");

  auto removed = cleanup(Json::array({"/data/media/Old/film.mkv"}));
  // Old is empty after both renames, so it is removed. It is reported under the link's path root,
  // not under media().
  EXPECT_EQ(removed["removed_directories"], Json::array({root + "/Old"}));
  EXPECT_EQ(removed["errors"], Json::array());

  auto undone = call_command("undo_last_rename");
  ASSERT_TRUE(undone.ok) << undone.body;
  EXPECT_EQ(Json::parse(undone.body)["success"], true) << undone.body;
  EXPECT_EQ(read_file(media() / "Old/film.mkv"), "film");
  EXPECT_EQ(read_file(media() / "Old/film.en.srt"), "subtitle");

  // The run made "Film (2000)", and undo removed it again once empty: clean-up finds nothing left.
  EXPECT_FALSE(fs::exists(media() / "Film (2000)"));
  // The folder asked about is already gone, so nothing is removed, and both the root link and
  // linkout survive.
  removed = cleanup(Json::array({root + "/Film (2000)/Film (2000).mkv"}));
  EXPECT_EQ(removed["removed_directories"], Json::array());
  EXPECT_TRUE(fs::is_symlink(home_.path() / "root-link"));
  EXPECT_TRUE(fs::exists(media() / "linkout"));
}

}  // namespace
}  // namespace kestrova
