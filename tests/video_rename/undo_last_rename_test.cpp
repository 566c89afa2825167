#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "core/json_text.h"
#include "support/media_home.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::write_file;

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

class UndoLastRename : public testing::MediaHome {
 protected:
  std::string undo() {
    auto a = call_command("undo_last_rename");
    return (a.ok ? "OK " : "ERR ") + a.body;
  }
  // The answer of an undo that worked through a log: success and the two counts.
  Json undo_counts() {
    auto a = call_command("undo_last_rename");
    if (!a.ok) return Json("ERR " + a.body);
    const Json r = Json::parse(a.body);
    return Json{r["success"], r["operations_applied"], r["operations_failed"]};
  }
  // A log entry as the apply batches write it.
  Json entry(const std::string& from, const std::string& to, const std::string& status = "success") {
    return Json{{"backup_path", nullptr}, {"new_path", local(to)},     {"operation_id", "1"},
                {"operation_type", "rename"}, {"original_path", local(from)}, {"status", status}};
  }
  fs::path write_log(const std::string& name, const Json& entries, int age_seconds = 0) {
    fs::create_directories(logs());
    const fs::path path = logs() / name;
    write_file(path, to_pretty_json(entries));
    const timespec when[2] = {{1700000000 - age_seconds, 0}, {1700000000 - age_seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), when, 0);
    return path;
  }
};

TEST_F(UndoLastRename, FindsNoLogWhereThereIsNone) {
  EXPECT_EQ(undo(), "ERR No rollback logs found");  // no logs folder at all
  fs::create_directories(logs());
  for (const char* name : {"error.log", "diagnostic_bundle_1.json", "preview_snapshot_1.json", "Rollback_1.json",
                           "rollback_1.JSON", "rollback_1.json.bak"}) {
    write_file(logs() / name, "[]");
  }
  EXPECT_EQ(undo(), "ERR No rollback logs found");
  EXPECT_EQ(log_files().size(), 7u);  // and the lock file of file runs
}

TEST_F(UndoLastRename, EmptyLogSucceedsAndIsDeleted) {
  auto path = write_log("rollback_5.json", Json::array());
  EXPECT_EQ(undo(), R"(OK {"success":true,"operations_applied":0,"operations_failed":0,"rollback_log_path":)" +
                        Json(path.string()).dump() + R"(,"errors":[]})");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(UndoLastRename, OnlyTheNewestLogIsUndone) {
  put("new.mkv", "moved by the newer run");
  put("old-new.mkv", "moved by the older run");
  // The older run's log has the larger number in its name: the last-write time decides.
  auto older = write_log("rollback_9.json", Json::array({entry("old.mkv", "old-new.mkv")}), 100);
  auto newer = write_log("rollback_1.json", Json::array({entry("orig.mkv", "new.mkv")}), 0);
  EXPECT_EQ(undo_counts(), Json({true, 1, 0}));
  EXPECT_EQ(read_file(media() / "orig.mkv"), "moved by the newer run");
  EXPECT_FALSE(fs::exists(newer));
  EXPECT_TRUE(fs::exists(older));
  EXPECT_TRUE(fs::exists(media() / "old-new.mkv"));
}

TEST_F(UndoLastRename, PartialFailureKeepsJustTheEntriesNotReversed) {
  put("b2.mkv", "B");
  put("c2.mkv", "C");
  // The first entry's file is gone from its new place: it cannot be reversed.
  const Json entries = Json::array({entry("a.mkv", "a2.mkv"), entry("b.mkv", "b2.mkv"), entry("c.mkv", "c2.mkv")});
  auto path = write_log("rollback_7.json", entries);
  fs::permissions(path, fs::perms(0644));  // as an earlier version left it
  auto answer = call_command("undo_last_rename");
  ASSERT_TRUE(answer.ok) << answer.body;
  auto result = Json::parse(answer.body);
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["operations_applied"], 2);
  EXPECT_EQ(result["operations_failed"], 1);
  EXPECT_EQ(result["errors"], Json::array({"Failed to undo rename " + local("a2.mkv") + " to " + local("a.mkv") +
                                           ": No such file or directory (os error 2)"}));
  EXPECT_EQ(read_file(media() / "b.mkv"), "B");
  EXPECT_EQ(read_file(media() / "c.mkv"), "C");
  // The log now holds only the entry that is still to undo, in the same form.
  EXPECT_EQ(read_file(path), to_pretty_json(Json::array({entries[0]})));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600)) << "the rewritten log is the user's alone";
  // And the next undo retries only that one.
  put("a2.mkv", "A");
  EXPECT_EQ(undo_counts(), Json({true, 1, 0}));
  EXPECT_EQ(read_file(media() / "a.mkv"), "A");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(UndoLastRename, EntriesThatFailedInTheRunAreSkipped) {
  put("b2.mkv", "B");
  Json failed = entry("a.mkv", "a2.mkv", "failed");
  failed["error"] = "Failed to rename …";
  auto path = write_log("rollback_7.json", Json::array({failed, entry("b.mkv", "b2.mkv")}));
  EXPECT_EQ(undo_counts(), Json({true, 1, 0}));
  EXPECT_EQ(read_file(media() / "b.mkv"), "B");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(UndoLastRename, AnEntrysStatusReadsAsAWholeDocumentWouldHaveIt) {
  // (status members of the entry, whether it is reversed): a repeated member counts by its last
  // occurrence, only the text "failed" skips an entry, and an entry written as a list has none. A
  // log whose only entry failed changed no file: undo passes over it, and here finds nothing else.
  const std::pair<std::string, bool> cases[] = {
      {R"("status": "failed", "status": "success")", true},
      {R"("status": "success", "status": "failed")", false},
      {R"("status": ["failed"])", true},
      {R"("status": "FAILED", "error": "x")", true},
      {"", true},
  };
  for (const auto& [status, reversed] : cases) {
    put("a2.mkv", "A");
    fs::create_directories(logs());
    std::string text = R"([{"backup_path": null, "new_path": )";
    text.append(Json(local("a2.mkv")).dump())
        .append(R"(, "operation_id": "1", "operation_type": "rename", "original_path": )")
        .append(Json(local("a.mkv")).dump())
        .append(status.empty() ? "" : ", ")
        .append(status)
        .append("}]");
    write_file(logs() / "rollback_7.json", text);
    EXPECT_EQ(undo_counts(), reversed ? Json({true, 1, 0}) : Json("ERR No rollback logs found")) << status;
    EXPECT_EQ(fs::exists(media() / "a.mkv"), reversed) << status;
    fs::remove(media() / "a.mkv");
    fs::remove(media() / "a2.mkv");
  }
  put("a2.mkv", "A");
  write_file(logs() / "rollback_7.json", Json::array({Json::array({"rename", local("a.mkv"), local("a2.mkv"), nullptr, "1"})}).dump());
  EXPECT_EQ(undo_counts(), Json({true, 1, 0}));
  // A field the operation names, given twice, is a fault with its place.
  write_file(logs() / "rollback_7.json", R"([{"operation_id": "1", "operation_id": "2"}])");
  EXPECT_EQ(undo(), "ERR Failed to parse rollback log: duplicate field `operation_id` at line 1 column 38");
}

TEST_F(UndoLastRename, NeverReplacesAFileAtTheOldPlace) {
  put("a.mkv", "a new file that took the old name");
  put("a2.mkv", "the renamed file");
  auto path = write_log("rollback_7.json", Json::array({entry("a.mkv", "a2.mkv")}));
  auto answer = call_command("undo_last_rename");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(Json::parse(answer.body)["operations_failed"], 1);
  EXPECT_EQ(read_file(media() / "a.mkv"), "a new file that took the old name");
  EXPECT_EQ(read_file(media() / "a2.mkv"), "the renamed file");
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(UndoLastRename, UnreadableLogsAreReportedAndKept) {
  Json no_id = entry("a.mkv", "a2.mkv");
  no_id.erase("operation_id");
  auto path = write_log("rollback_1.json", Json::array({no_id}));
  EXPECT_TRUE(undo().starts_with("ERR Failed to parse rollback log: missing field `operation_id`"));
  EXPECT_TRUE(fs::exists(path));

  write_file(path, "[\xFF]");
  EXPECT_EQ(undo(), "ERR Failed to read rollback log: stream did not contain valid UTF-8");
  fs::remove(path);
  fs::create_directory(path);  // a folder with a log's name
  EXPECT_EQ(undo(), "ERR Failed to read rollback log: Is a directory (os error 21)");
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// The road the page offers: apply, remove the emptied folders, then undo.
TEST_F(UndoLastRename, AfterACleanUpTheFilesGoBackIntoFoldersMadeAgain) {
  Json ops = Json::array(), originals = Json::array();
  std::map<std::string, std::string> bytes;  // original local path -> content
  for (int f = 0; f < 20; ++f) {
    for (int i = 0; i < 5; ++i) {
      const std::string from = "Old " + std::to_string(f) + "/Sub/e" + std::to_string(i) + ".mkv";
      const std::string content = "file " + std::to_string(f * 10 + i) + std::string(static_cast<std::size_t>(i), '\0');
      put(from, content);
      bytes[local(from)] = content;
      ops.push_back(op("rename", "/data/media/" + from, "New/Show " + std::to_string(f) + "/E" + std::to_string(i) + ".mkv",
                       "op-" + std::to_string(f * 10 + i)));
      originals.push_back("/data/media/" + from);
    }
  }
  auto applied = call_command("apply_video_renames",
                              Json{{"request", {{"operations", ops}, {"server_id", "srv"}, {"_settings", nullptr}}}});
  ASSERT_TRUE(applied.ok) << applied.body;
  ASSERT_EQ(Json::parse(applied.body)["operations_applied"], 100);

  auto cleaned = call_command("cleanup_empty_folders",
                              Json{{"request", {{"server_id", "srv"}, {"original_paths", originals}}}});
  ASSERT_TRUE(cleaned.ok) << cleaned.body;
  const Json cleanup = Json::parse(cleaned.body);
  EXPECT_EQ(cleanup["errors"], Json::array());
  EXPECT_EQ(cleanup["removed_directories"].size(), 40u);  // each "Old <n>/Sub", then "Old <n>"
  for (int f = 0; f < 20; ++f) EXPECT_FALSE(fs::exists(media() / ("Old " + std::to_string(f))));

  EXPECT_EQ(undo_counts(), Json({true, 100, 0}));
  for (const auto& [path, content] : bytes) EXPECT_EQ(read_file(path), content) << path;
  struct stat st{};
  ASSERT_EQ(stat(local("Old 0/Sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u & ~current_umask());
  EXPECT_FALSE(fs::exists(media() / "New"));  // the run made it, and it is empty again
}

// Undo makes only folders that are missing, and replaces nothing on the way: a link that leads
// nowhere where a folder was could be made to lead anywhere, so that entry fails before anything
// moves; the other entries are reversed.
TEST_F(UndoLastRename, AFolderThatCannotBeMadeAgainFailsOnlyItsEntry) {
  put("New/a.mkv", "A");
  put("New/b.mkv", "B");
  fs::create_symlink(media() / "nowhere", media() / "Gone");
  write_log("rollback_1.json", Json::array({entry("Gone/Sub/a.mkv", "New/a.mkv"), entry("Kept/Sub/b.mkv", "New/b.mkv")}));
  auto answer = call_command("undo_last_rename");
  ASSERT_TRUE(answer.ok) << answer.body;
  const Json result = Json::parse(answer.body);
  EXPECT_EQ(result["operations_applied"], 1);
  EXPECT_EQ(result["errors"],
            Json::array({"Failed to undo rename " + local("New/a.mkv") + " to " + local("Gone/Sub/a.mkv") +
                         ": it lies outside the library folders"}));
  EXPECT_EQ(read_file(media() / "Kept/Sub/b.mkv"), "B");
  EXPECT_EQ(read_file(media() / "New/a.mkv"), "A");
  EXPECT_TRUE(fs::is_symlink(media() / "Gone"));
  EXPECT_FALSE(fs::exists(media() / "nowhere"));
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// A log that is gone by the time a partial undo would rewrite it stays gone: here the log's own
// last entry moves it away (as a second undo deleting it would), and the first entry fails. The
// logs folder is mapped here, so that the entry lies inside the library folders.
TEST_F(UndoLastRename, ALogGoneMeanwhileIsNotWrittenBack) {
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", media().string()),
                                                    mapping("srv", "/data/logs", logs().string())})}});
  const fs::path log = logs() / "rollback_7.json";
  write_log("rollback_7.json", Json::array({entry("a.mkv", "a2.mkv"),
                                            Json{{"backup_path", nullptr},
                                                 {"new_path", log.string()},
                                                 {"operation_id", "2"},
                                                 {"operation_type", "rename"},
                                                 {"original_path", local("moved-log.json")},
                                                 {"status", "success"}}}));
  EXPECT_EQ(undo_counts(), Json({false, 1, 1}));
  EXPECT_FALSE(fs::exists(log));
  EXPECT_TRUE(fs::exists(media() / "moved-log.json"));
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

class UndoOfRuns : public UndoLastRename {
 protected:
  CommandAnswer apply(const Json& ops) {
    return call_command("apply_video_renames",
                        Json{{"request", {{"operations", ops}, {"server_id", "srv"}, {"_settings", nullptr}}}});
  }
  Json apply_counts(const Json& ops) {
    auto a = apply(ops);
    if (!a.ok) return Json("ERR " + a.body);
    const Json r = Json::parse(a.body);
    return Json{r["success"], r["operations_applied"], r["operations_failed"]};
  }
};

// The page's road into new folders: a movie into its own folder (its subtitle after it), two
// episodes into new season folders beside a folder that was there before. Undo brings the tree
// back as it was, folders included; a folder of the run that holds something of the user's stays.
TEST_F(UndoOfRuns, ApplyIntoNewFoldersThenUndoLeavesTheTreeAsItWas) {
  put("Big Buck Bunny.mkv", "bunny");
  put("Big Buck Bunny.en.srt", "subtitle");
  put("Show/ep1.mkv", "one");
  put("Show/ep2.mkv", "two");
  fs::create_directories(media() / "TV");  // there before the run
  fs::create_directories(media() / "Unrelated");
  const auto before = media_tree();
  const Json ops = {
      op("rename", "/data/media/Big Buck Bunny.mkv", "Movies/Big Buck Bunny (2008)/Big Buck Bunny (2008).mkv", "video_1"),
      op("rename", local("Big Buck Bunny.en.srt"), local("Movies/Big Buck Bunny (2008)/Big Buck Bunny (2008).en.srt"),
         "subtitle_1_1"),
      op("rename", "/data/media/Show/ep1.mkv", "TV/Show/Season 01/Show - S01E01.mkv", "video_2"),
      op("rename", "/data/media/Show/ep2.mkv", "TV/Show/Season 02/Show - S02E01.mkv", "video_3")};

  ASSERT_EQ(apply_counts(ops), Json({true, 4, 0}));
  const auto logs_of_run = rollback_files();
  ASSERT_EQ(logs_of_run.size(), 2u);  // the log and, beside it, the folders the run made
  const fs::path record = logs() / logs_of_run[0];
  ASSERT_TRUE(record.string().ends_with(".folders")) << record;
  EXPECT_EQ(Json::parse(read_file(record)),
            (Json{local("Movies"), local("Movies/Big Buck Bunny (2008)"), local("TV/Show"), local("TV/Show/Season 01"),
                  local("TV/Show/Season 02")}));
  EXPECT_EQ(undo_counts(), Json({true, 4, 0}));
  EXPECT_EQ(media_tree(), before);
  EXPECT_EQ(rollback_files(), std::vector<std::string>{});

  // Again, with a file of the user's in one of the run's folders by the time of the undo, and a
  // record that also names a folder none of the log's files went into.
  ASSERT_EQ(apply_counts(ops), Json({true, 4, 0}));
  put("TV/Show/Season 02/notes.txt", "mine");
  Json folders = Json::parse(read_file(logs() / rollback_files()[0]));
  folders.push_back(local("Unrelated"));
  write_file(logs() / rollback_files()[0], folders.dump());
  EXPECT_EQ(undo_counts(), Json({true, 4, 0}));
  auto expected = before;
  expected["TV/Show/"] = expected["TV/Show/Season 02/"] = "";
  expected["TV/Show/Season 02/notes.txt"] = "mine";
  EXPECT_EQ(media_tree(), expected);
}

// Re-applying a row whose file had moved already fails whole, and leaves a log whose only entry
// failed: undo passes over it (removing it, there is nothing in it to undo) and reverses the run
// that did move the file. Logs of that kind already on disk are passed over the same way.
TEST_F(UndoOfRuns, ARunWhoseEveryOperationFailedIsPassedOver) {
  put("Film.mkv", "film");
  const Json once = {op("rename", "/data/media/Film.mkv", "Film (2000)/Film (2000).mkv", "video_1")};
  ASSERT_EQ(apply_counts(once), Json({true, 1, 0}));
  ASSERT_EQ(apply_counts(once), Json({false, 0, 1}));
  ASSERT_EQ(apply_counts(once), Json({false, 0, 1}));
  EXPECT_EQ(rollback_files().size(), 4u);  // three logs and the first run's folders

  EXPECT_EQ(undo_counts(), Json({true, 1, 0}));
  EXPECT_EQ(read_file(media() / "Film.mkv"), "film");
  EXPECT_FALSE(fs::exists(media() / "Film (2000)"));
  EXPECT_EQ(rollback_files(), std::vector<std::string>{});

  // Only logs of runs that changed nothing: nothing to undo, and they go.
  write_log("rollback_1.json", Json::array({entry("a.mkv", "a2.mkv", "failed")}), 10);
  write_log("rollback_2.json", Json::array({entry("b.mkv", "b2.mkv", "failed"), entry("c.mkv", "c2.mkv", "failed")}));
  EXPECT_EQ(undo(), "ERR No rollback logs found");
  EXPECT_EQ(rollback_files(), std::vector<std::string>{});

  // An empty log is a run as before: it is the one undone.
  put("d2.mkv", "D");
  write_log("rollback_3.json", Json::array({entry("d.mkv", "d2.mkv")}), 10);
  write_log("rollback_4.json", Json::array());
  EXPECT_EQ(undo_counts(), Json({true, 0, 0}));
  EXPECT_EQ(rollback_files(), std::vector<std::string>{"rollback_3.json"});
}

// Proceed over rows that already have their proposed names renames each path to itself: the run
// counts every operation as done and changes nothing. Undo passes over its log (removing it) and
// reverses the run before it, which moved files. A log of such entries mixed with failed ones is
// passed over too; one with a single entry that changed a file (a rename elsewhere, a convert in
// place) is the one undone.
TEST_F(UndoOfRuns, ARunThatChangedNoFileIsPassedOver) {
  put("Film.mkv", "film");
  put("Film.en.srt", "subtitle");
  fs::create_directories(media() / "Unrelated");
  const auto before = media_tree();
  ASSERT_EQ(apply_counts({op("rename", "/data/media/Film.mkv", "Film (2000)/Film (2000).mkv", "video_1"),
                          op("rename", local("Film.en.srt"), local("Film (2000)/Film (2000).en.srt"), "subtitle_1_1")}),
            Json({true, 2, 0}));
  for (const auto& name : rollback_files()) {
    fs::last_write_time(logs() / name, fs::last_write_time(logs() / name) - std::chrono::seconds(10));
  }
  const auto renamed = media_tree();
  const Json again = {op("rename", "/data/media/Film (2000)/Film (2000).mkv", "Film (2000)/Film (2000).mkv", "video_1"),
                      op("rename", local("Film (2000)/Film (2000).en.srt"), local("Film (2000)/Film (2000).en.srt"),
                         "subtitle_1_1")};
  ASSERT_EQ(apply_counts(again), Json({true, 2, 0}));
  ASSERT_EQ(media_tree(), renamed);

  EXPECT_EQ(undo_counts(), Json({true, 2, 0}));
  EXPECT_EQ(media_tree(), before);
  EXPECT_EQ(rollback_files(), std::vector<std::string>{});

  // Logs on disk, each over an older one that moved a file (c2.mkv back to c.mkv): whether undo
  // passes over the newer one (and removes it) or reverses it.
  Json to_itself = entry("a.mkv", "a.mkv");
  Json moved_to_itself = entry("a.mkv", "a.mkv");
  moved_to_itself["operation_type"] = "move";
  Json failed = entry("b.mkv", "b2.mkv", "failed");
  failed["error"] = "Source file does not exist: " + local("b.mkv");
  Json converted = entry("s.srt", "s.srt");
  converted["operation_type"] = "convert";
  converted["backup_path"] = local("s.srt.backup");
  struct Case {
    const char* what;
    Json newer;
    bool passed_over;
  };
  const Case cases[] = {
      {"a rename to itself", Json::array({to_itself}), true},
      {"a move to itself", Json::array({moved_to_itself}), true},
      {"renames to themselves and a failure", Json::array({to_itself, failed, to_itself}), true},
      {"a rename to itself and one elsewhere", Json::array({to_itself, entry("d.mkv", "d2.mkv")}), false},
      {"a convert in place", Json::array({converted}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("a.mkv", "A");
    put("c2.mkv", "C");
    put("d2.mkv", "D");
    put("s.srt", "converted");
    put("s.srt.backup", "original");
    write_log("rollback_1.json", Json::array({entry("c.mkv", "c2.mkv")}), 10);
    write_log("rollback_2.json", c.newer);
    if (c.passed_over) {
      EXPECT_EQ(undo_counts(), Json({true, 1, 0}));
      EXPECT_EQ(read_file(media() / "c.mkv"), "C");
      EXPECT_EQ(rollback_files(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(undo_counts(), Json({true, static_cast<int>(c.newer.size()), 0}));
      EXPECT_TRUE(fs::exists(media() / "c2.mkv"));
      EXPECT_EQ(rollback_files(), std::vector<std::string>{"rollback_1.json"});
    }
    EXPECT_EQ(read_file(media() / "a.mkv"), "A");
    fs::remove_all(media());
    fs::remove_all(logs());
  }
}

// A folders record beside a crafted log: a folder is removed only where it held a file this undo
// moved back inside the library, so an empty folder outside (or the library folder) stays.
TEST_F(UndoLastRename, AFoldersRecordNeverReachesOutsideTheLibrary) {
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside / "Empty");
  put("b2.mkv", "B");
  Json stray = entry("x", "y");
  stray["original_path"] = (outside / "x.mkv").string();
  stray["new_path"] = (outside / "Empty/x.mkv").string();
  write_log("rollback_5.json", Json::array({stray, entry("b.mkv", "b2.mkv")}));
  write_file(logs() / "rollback_5.folders", Json::array({(outside / "Empty").string(), media().string()}).dump());
  auto answer = call_command("undo_last_rename");
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(Json::parse(answer.body)["operations_applied"], 1) << answer.body;
  EXPECT_TRUE(fs::is_directory(outside / "Empty"));
  EXPECT_TRUE(fs::is_directory(media()));
  EXPECT_EQ(read_file(media() / "b.mkv"), "B");
}

// A rollback log anyone could have written: entries whose paths lie outside every mapped local
// folder move nothing and stay in the log; once the folder is mapped again, undo completes them.
TEST_F(UndoLastRename, EntriesOutsideTheLibraryMoveNothing) {
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(home_.path() / "MEDIA");
  write_file(outside / "victim.mkv", "not the library's");
  write_file(outside / "loot.mkv", "not the library's either");
  write_file(home_.path() / "MEDIA/other.mkv", "another folder, by letter case only");
  put("b2.mkv", "B");
  auto outside_entry = [&](const fs::path& from, const fs::path& to) {
    Json e = entry("x", "y");
    e["original_path"] = from.string();
    e["new_path"] = to.string();
    return e;
  };
  const Json entries = Json::array({
      outside_entry(outside / "moved-away.mkv", outside / "victim.mkv"),            // both outside
      outside_entry(media() / "stolen.mkv", outside / "loot.mkv"),                   // from outside into the library
      outside_entry(home_.path() / "MEDIA/back.mkv", home_.path() / "MEDIA/other.mkv"),  // letter case
      entry("b.mkv", "b2.mkv"),
  });
  auto path = write_log("rollback_9999999999.json", entries);
  auto answer = call_command("undo_last_rename");
  ASSERT_TRUE(answer.ok) << answer.body;
  auto result = Json::parse(answer.body);
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["operations_applied"], 1);
  EXPECT_EQ(result["operations_failed"], 3);
  const std::string tail = ": it lies outside the library folders";
  EXPECT_EQ(result["errors"],
            Json::array({"Failed to undo rename " + (home_.path() / "MEDIA/other.mkv").string() + " to " +
                             (home_.path() / "MEDIA/back.mkv").string() + tail,
                         "Failed to undo rename " + (outside / "loot.mkv").string() + " to " + local("stolen.mkv") + tail,
                         "Failed to undo rename " + (outside / "victim.mkv").string() + " to " +
                             (outside / "moved-away.mkv").string() + tail}));
  EXPECT_EQ(read_file(outside / "victim.mkv"), "not the library's");
  EXPECT_EQ(read_file(outside / "loot.mkv"), "not the library's either");
  EXPECT_EQ(read_file(home_.path() / "MEDIA/other.mkv"), "another folder, by letter case only");
  EXPECT_FALSE(fs::exists(media() / "stolen.mkv"));
  EXPECT_EQ(read_file(media() / "b.mkv"), "B");
  EXPECT_EQ(read_file(path), to_pretty_json(Json::array({entries[0], entries[1], entries[2]})));

  // With the outside folder mapped, the next undo moves back what lies inside now.
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", media().string()),
                                                    mapping("srv", "/data/outside", outside.string())})}});
  answer = call_command("undo_last_rename");
  ASSERT_TRUE(answer.ok) << answer.body;
  result = Json::parse(answer.body);
  EXPECT_EQ(result["operations_applied"], 2);
  EXPECT_EQ(result["operations_failed"], 1);
  EXPECT_EQ(read_file(outside / "moved-away.mkv"), "not the library's");
  EXPECT_EQ(read_file(media() / "stolen.mkv"), "not the library's either");
  EXPECT_EQ(read_file(path), to_pretty_json(Json::array({entries[2]})));
  EXPECT_EQ(read_file(home_.path() / "MEDIA/other.mkv"), "another folder, by letter case only");
}

// Undo checks each entry as it reaches it, after the entries before it moved: a folder moved away
// and a link moved into its place lead no later entry outside the library, though the folder was
// asked about (and lay inside) before.
TEST_F(UndoLastRename, ALinkMovedInByAnEarlierEntryLeadsNoLaterOneOutside) {
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(media() / "moved");
  fs::create_directory_symlink(outside, media() / "linkout");
  put("a.mkv", "A");
  put("b.mkv", "B");
  // Reversed last entry first: b.mkv into moved/, moved/ away to gone/, the link into moved's
  // place, then a.mkv into moved/ again.
  const Json entries = Json::array({entry("moved/a.mkv", "a.mkv"), entry("moved", "linkout"), entry("gone", "moved"),
                                    entry("moved/b.mkv", "b.mkv")});
  write_log("rollback_9999999999.json", entries);
  auto answer = call_command("undo_last_rename");
  ASSERT_TRUE(answer.ok) << answer.body;
  auto result = Json::parse(answer.body);
  EXPECT_EQ(result["operations_applied"], 3) << answer.body;
  EXPECT_EQ(result["errors"], Json::array({"Failed to undo rename " + local("a.mkv") + " to " + local("moved/a.mkv") +
                                           ": it lies outside the library folders"}));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(read_file(media() / "a.mkv"), "A");
  EXPECT_EQ(read_file(media() / "gone/b.mkv"), "B");
  EXPECT_TRUE(fs::is_symlink(media() / "moved"));
}

}  // namespace
}  // namespace kestrova
