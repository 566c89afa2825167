/*
 * Exercises the rollback log from its text to its files on disk. rollback_log_text writes entries
 * as a pretty JSON array with sorted keys, and read_rename_operations_text turns that text back
 * into operations. write_rollback_log names each file by a timestamp, counts up a suffix when that
 * name is taken, and leaves the file readable by its owner only. list_rollback_logs keeps just the
 * rollback names from a directory listing, and by_modified_time then orders them newest first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "video_rename/rollback_log.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(RollbackLog, TextHasSortedKeysAndTheErrorOnlyOnFailedEntries) {
  // The first entry has no backup and no error, so it is written with a null backup_path and
  // status "success". The second carries an error, so it gets status "failed" and an "error" key.
  const std::vector<RollbackEntry> entries = {
      {RenameOperation{"rename", "/media/a \"b\".mkv", "/media/\xC3\xA9/b.mkv", std::nullopt, "op-1"}, std::nullopt},
      {RenameOperation{"convert", "/m/s.srt", "/m/s.en.srt", "/m/s.srt.backup", "subtitle_1"},
       "Failed to create backup: File exists (os error 17)"},
  };
  // Key order is alphabetical, which puts "error" between backup_path and new_path. Quotes in a
  // path come out as \", and the non-ASCII bytes pass through unchanged.
  EXPECT_EQ(rollback_log_text(entries),
            "[\n"
            "  {\n"
            "    \"backup_path\": null,\n"
            "    \"new_path\": \"/media/\xC3\xA9/b.mkv\",\n"
            "    \"operation_id\": \"op-1\",\n"
            "    \"operation_type\": \"rename\",\n"
            "    \"original_path\": \"/media/a \\\"b\\\".mkv\",\n"
            "    \"status\": \"success\"\n"
            "  },\n"
            "  {\n"
            "    \"backup_path\": \"/m/s.srt.backup\",\n"
            "    \"error\": \"Failed to create backup: File exists (os error 17)\",\n"
            "    \"new_path\": \"/m/s.en.srt\",\n"
            "    \"operation_id\": \"subtitle_1\",\n"
            "    \"operation_type\": \"convert\",\n"
            "    \"original_path\": \"/m/s.srt\",\n"
            "    \"status\": \"failed\"\n"
            "  }\n"
            "]");
  // An empty list is the bare "[]", with no line breaks inside.
  EXPECT_EQ(rollback_log_text(std::vector<RollbackEntry>{}), "[]");
  // The plan of a run, written before it starts, is its log word for word once every operation is done.
  EXPECT_EQ(rollback_log_text_all_done({entries[0].operation}), rollback_log_text({entries[0]}));
  EXPECT_EQ(rollback_log_text_all_done({}), "[]");

  // It reads back as the operations that were run.
  auto back = read_rename_operations_text(rollback_log_text(entries));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].backup_path, "/m/s.srt.backup");
  EXPECT_EQ((*back)[0].original_path, "/media/a \"b\".mkv");
}

TEST(RollbackLog, TwoRunsInOneSecondKeepTwoLogs) {
  TempDir dir;
  const std::vector<RollbackEntry> first = {{RenameOperation{"rename", "/a", "/b", std::nullopt, "1"}, std::nullopt}};
  // All three writes use the same second: the first takes the plain name, and each later one gets
  // the next free suffix, starting at _2.
  auto p1 = write_rollback_log(dir.str(), 1733580000, first);
  auto p2 = write_rollback_log(dir.str(), 1733580000, {});
  auto p3 = write_rollback_log(dir.str(), 1733580000, {});
  ASSERT_TRUE(p1 && p2 && p3);
  EXPECT_EQ(*p1, dir.str() + "/rollback_1733580000.json");
  EXPECT_EQ(*p2, dir.str() + "/rollback_1733580000_2.json");
  EXPECT_EQ(*p3, dir.str() + "/rollback_1733580000_3.json");
  EXPECT_EQ(read_file(*p1), rollback_log_text(first));
  EXPECT_EQ(read_file(*p2), "[]");
  EXPECT_EQ(fs::status(*p1).permissions(), fs::perms(0600)) << "a log names the user's files";

  // A folder where the logs folder should be a file's: the write fails with its cause.
  write_file(dir.path() / "file", "");
  // A logs folder under a regular file fails, and the OS message and error number are carried into
  // the error text.
  EXPECT_EQ(write_rollback_log(dir.str() + "/file", 1, {}).error(),
            "Failed to write rollback log: Not a directory (os error 20)");
}

TEST(RollbackLog, ListingKeepsOnlyRollbackLogsNewestFirst) {
  TempDir dir;
  for (const char* name : {"rollback_1700000000.json", "rollback_1700000100.JSON", "diagnostic_bundle_1700000200.json",
                           "preview_snapshot_1700000300.json", "error.log", "Rollback_1.json", "rollback_2.json.tmp",
                           "rollback_3_2.json"}) {
    write_file(dir.path() / name, "[]");
  }
  // The mixed-case names, the .JSON suffix and the .tmp ending must all be left out, while a
  // suffixed name such as rollback_3_2.json is kept.
  fs::create_directory(dir.path() / "rollback_4.json");  // a folder with such a name counts like a file

  // The first log is set 10 s older; the other two share one time, so only the listing order can
  // break their tie.
  const auto base = fs::file_time_type::clock::now();
  fs::last_write_time(dir.path() / "rollback_1700000000.json", base - std::chrono::seconds(10));
  fs::last_write_time(dir.path() / "rollback_3_2.json", base);
  fs::last_write_time(dir.path() / "rollback_4.json", base);

  auto logs = list_rollback_logs(fs::directory_iterator(dir.path()));
  std::vector<std::string> listed;
  for (const auto& log : logs) listed.push_back(log.path.filename().string());
  auto in_listing_order = listed;
  // Directory iteration order is unspecified, so the test compares a sorted copy of the names.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"rollback_1700000000.json", "rollback_3_2.json", "rollback_4.json"}));

  // Equal times keep the order of the listing; the older log comes last.
  std::stable_sort(logs.begin(), logs.end(), by_modified_time);
  std::vector<std::string> equal_times;
  for (const auto& name : in_listing_order) {
    if (name != "rollback_1700000000.json") equal_times.push_back(name);
  }
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0].path.filename().string(), equal_times[0]);
  EXPECT_EQ(logs[1].path.filename().string(), equal_times[1]);
  EXPECT_EQ(logs[2].path.filename().string(), "rollback_1700000000.json");
}

}  // namespace
}  // namespace kestrova
