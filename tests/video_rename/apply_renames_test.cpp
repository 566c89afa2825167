/*
 * Tests the apply_renames command in a media home where server paths under /data/media map onto
 * local files. Operations run in request order, and every run writes a rollback log of local
 * paths. The tests check the exact answer and log text, and that a failed operation does not stop
 * later ones. They also check that any path that fails to resolve rejects the whole request before
 * a file moves, and that missing or unreadable settings or a logs folder that cannot be made stop
 * the run. The last test applies a thousand operations and reverses them with undo_last_rename.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/media_home.h"
#include "video_rename/apply_renames.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;

class ApplyRenames : public testing::MediaHome {
 protected:
  // Every request is for server "srv". The tests pass a plain number as _settings and the runs
  // still succeed.
  CommandAnswer apply(const Json& operations) {
    return call_command("apply_renames",
                        Json{{"request", {{"operations", operations}, {"server_id", "srv"}, {"_settings", 7}}}});
  }
};

TEST_F(ApplyRenames, WritesTheRollbackLogByteForByte) {
  put("Show/a.en.srt", "subtitle");
  auto answer = apply(Json::array({op("rename", "/data/media/Show/a.en.srt", "/data/media/Show/b.en.srt", "subtitle_1")}));
  ASSERT_TRUE(answer.ok) << answer.body;
  auto result = Json::parse(answer.body);
  // The log's name depends on the time, so it is read back from the answer and spliced into the
  // expected text.
  const std::string log = result["rollback_log_path"];
  // The answer is compared as exact text, so key order and spacing are part of what is checked.
  EXPECT_EQ(answer.body, R"({"success":true,"operations_applied":1,"operations_failed":0,"rollback_log_path":)" +
                             Json(log).dump() + R"(,"errors":[]})");
  EXPECT_EQ(fs::path(log).parent_path(), logs());
  // The log holds local paths, not the server paths of the request. Its keys are sorted and it is
  // indented by two spaces.
  EXPECT_EQ(read_file(log), "[\n  {\n    \"backup_path\": null,\n    \"new_path\": \"" + local("Show/b.en.srt") +
                                "\",\n    \"operation_id\": \"subtitle_1\",\n    \"operation_type\": \"rename\",\n"
                                "    \"original_path\": \"" +
                                local("Show/a.en.srt") + "\",\n    \"status\": \"success\"\n  }\n]");
  EXPECT_EQ(read_file(media() / "Show/b.en.srt"), "subtitle");
  EXPECT_FALSE(fs::exists(media() / "Show/a.en.srt"));
}

// With no operations, the run still succeeds and still writes a log, which holds an empty array.
TEST_F(ApplyRenames, EmptyRequestLeavesAnEmptyLog) {
  auto answer = apply(Json::array());
  ASSERT_TRUE(answer.ok) << answer.body;
  auto result = Json::parse(answer.body);
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(read_file(result["rollback_log_path"].get<std::string>()), "[]");
}

// The move onto taken.srt fails because that target exists, but the third operation still runs.
// The result is 2 applied, 1 failed, and success false.
TEST_F(ApplyRenames, ThreeOperationsWithTheSecondFailingRunAllThree) {
  put("a.srt", "A");
  put("b.srt", "B");
  put("taken.srt", "already here");
  put("c.srt", "C");
  auto answer = apply(Json::array({op("rename", "/data/media/a.srt", "/data/media/a2.srt", "subtitle_1"),
                                   op("move", "/data/media/b.srt", "/data/media/taken.srt", "subtitle_2"),
                                   op("rename", "/data/media/c.srt", "/data/media/c2.srt", "subtitle_3")}));
  ASSERT_TRUE(answer.ok) << answer.body;
  auto result = Json::parse(answer.body);
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["operations_applied"], 2);
  EXPECT_EQ(result["operations_failed"], 1);
  EXPECT_EQ(result["errors"], Json::array({"Failed to move " + local("b.srt") + " to " + local("taken.srt") +
                                           ": File exists (os error 17)"}));
  // The file already at the target keeps its bytes; the source stays where it was.
  EXPECT_EQ(read_file(media() / "taken.srt"), "already here");
  EXPECT_EQ(read_file(media() / "b.srt"), "B");
  EXPECT_EQ(read_file(media() / "c2.srt"), "C");

  // The log has one entry per operation, in order. Only the failed entry carries an error, and
  // that error equals the answer's error text.
  auto log = Json::parse(read_file(result["rollback_log_path"].get<std::string>()));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_FALSE(log[0].contains("error"));
  EXPECT_EQ(log[1]["status"], "failed");
  EXPECT_EQ(log[1]["error"], result["errors"][0]);
  EXPECT_FALSE(log[2].contains("error"));
}

TEST_F(ApplyRenames, UnresolvablePathsChangeNothing) {
  // "/data/cut" maps onto a local folder with a NUL byte, which would cut every path short.
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", media().string()),
                                                    mapping("srv", "/data/cut", local("x") + std::string(1, '\0'))})}});
  put("a.srt", "A");
  struct Case {
    Json operation;
    std::string expected;
  };
  // Each case gives one bad operation and the exact error answer. The message names which path
  // failed (original, new or backup) and repeats the raw value as given, NUL bytes included. The
  // explicit string lengths keep the NUL and the bytes after it; for example, 19 is the 17 bytes
  // of /data/media/b.srt plus the NUL and the x.
  const Case cases[] = {
      {op("rename", "/elsewhere/a.srt", "/data/media/b.srt", "subtitle_1"),
       "Failed to resolve original path: /elsewhere/a.srt"},
      // A path already local is still a server path here; a relative destination never resolves.
      {op("rename", local("a.srt"), "/data/media/b.srt", "subtitle_1"), "Failed to resolve original path: " + local("a.srt")},
      {op("rename", "/data/media/a.srt", "b.srt", "subtitle_1"), "Failed to resolve new path: b.srt"},
      {op("rename", "/data/media/a.srt", "/data/media/../b.srt", "subtitle_1"),
       "Failed to resolve new path: /data/media/../b.srt"},
      // A NUL byte would cut the path short where the system reads it.
      {op("rename", "/data/media/a.srt", std::string("/data/media/b.srt\0x", 19), "subtitle_1"),
       "Failed to resolve new path: " + std::string("/data/media/b.srt\0x", 19)},
      {op("convert", "/data/media/a.srt", "/data/media/a.utf8.srt", "subtitle_1", "/tmp/a.srt.bak"),
       "Failed to resolve backup path: /tmp/a.srt.bak"},
      {op("convert", "/data/media/a.srt", "/data/media/a.utf8.srt", "subtitle_1", std::string("/data/media/bk\0x", 16)),
       "Failed to resolve backup path: " + std::string("/data/media/bk\0x", 16)},
      {op("rename", std::string("/data/media/a\0.srt", 18), "/data/media/b.srt", "subtitle_1"),
       "Failed to resolve original path: " + std::string("/data/media/a\0.srt", 18)},
      {op("rename", "/data/cut/a.srt", "/data/media/b.srt", "subtitle_1"), "Failed to resolve original path: /data/cut/a.srt"},
      {op("rename", "/data/media/a.srt", "/data/cut/b.srt", "subtitle_1"), "Failed to resolve new path: /data/cut/b.srt"},
      {op("convert", "/data/media/a.srt", "/data/media/a.utf8.srt", "subtitle_1", "/data/cut/a.bak"),
       "Failed to resolve backup path: /data/cut/a.bak"},
  };
  for (const auto& c : cases) {
    // A first operation that would succeed is not run either.
    auto answer = apply(Json::array({op("rename", "/data/media/a.srt", "/data/media/z.srt", "subtitle_0"), c.operation}));
    // A path that fails to resolve makes the whole command fail. The answer is not ok, its body is
    // the bare message, and one error-log line names the component and the id of the operation
    // that failed.
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, c.expected);
    auto lines = error_log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["component"], "apply_renames");
    EXPECT_EQ(lines.back()["context"], (Json{{"operation_id", "subtitle_1"}}));
  }
  // One error-log line is written per case. error.log is the only file in the logs folder, so no
  // rejected request left a rollback log.
  EXPECT_EQ(error_log_lines().size(), std::size(cases));
  EXPECT_EQ(log_files(), std::vector<std::string>{"error.log"});
  EXPECT_EQ(read_file(media() / "a.srt"), "A");
  EXPECT_FALSE(fs::exists(media() / "z.srt"));
}

// With no settings file there are no mappings, so a path that resolves in the other tests fails
// here. The failure is still logged, and no rollback log is written.
TEST_F(ApplyRenames, WithoutSettingsNothingResolves) {
  fs::remove(config() / "settings.json");
  put("a.srt", "A");
  auto answer = apply(Json::array({op("rename", "/data/media/a.srt", "/data/media/b.srt", "subtitle_1")}));
  EXPECT_EQ(answer.body, "Failed to resolve original path: /data/media/a.srt");
  ASSERT_EQ(error_log_lines().size(), 1u);
  EXPECT_EQ(error_log_lines()[0]["component"], "apply_renames");
  EXPECT_EQ(log_files(), std::vector<std::string>{"error.log"});
  EXPECT_EQ(read_file(media() / "a.srt"), "A");
}

TEST_F(ApplyRenames, UnreadableSettingsFailBeforeAnything) {
  write_settings_text("{");
  // An empty operation list is enough here, because settings are read before any operation is
  // looked at. The message carries the parser's position.
  auto answer = apply(Json::array());
  EXPECT_EQ(answer.body, "Failed to get settings: Failed to parse settings.json: EOF while parsing an object at line 1 column 1");
  // Only the settings reader's own line.
  ASSERT_EQ(error_log_lines().size(), 1u);
  EXPECT_EQ(error_log_lines()[0]["component"], "get_settings");
}

// Both runs use a clock fixed at the same second, so the second alone cannot tell their logs
// apart. The second log must get a different path, and each log must hold its own operation id.
TEST_F(ApplyRenames, TwoRunsInOneSecondKeepTwoLogs) {
  put("a.srt", "A");
  const auto fixed = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
  // Calls apply_renames directly so the clock can be injected. The request holds the operations,
  // the server id, and a null settings value.
  ApplyRenamesRequest first{{RenameOperation{"rename", "/data/media/a.srt", "/data/media/b.srt", std::nullopt, "s1"}},
                            "srv", nullptr};
  ApplyRenamesRequest second{{RenameOperation{"rename", "/data/media/b.srt", "/data/media/c.srt", std::nullopt, "s2"}},
                             "srv", nullptr};
  auto r1 = apply_renames(first, fixed);
  auto r2 = apply_renames(second, fixed);
  ASSERT_TRUE(r1 && r2);
  // The first log is named from the clock's seconds count: 1700000000 gives
  // rollback_1700000000.json.
  EXPECT_EQ(fs::path(r1->rollback_log_path).filename(), "rollback_1700000000.json");
  EXPECT_NE(r1->rollback_log_path, r2->rollback_log_path);
  EXPECT_NE(read_file(r1->rollback_log_path).find("\"s1\""), std::string::npos);
  EXPECT_NE(read_file(r2->rollback_log_path).find("\"s2\""), std::string::npos);
}

// A plain file stands where the logs folder would be created, so creating it fails with "File
// exists" and no file moves.
TEST_F(ApplyRenames, LogsFolderThatCannotBeMadeStopsTheRun) {
  put("a.srt", "A");
  fs::create_directories(logs().parent_path());
  testing::write_file(logs(), "a file where the logs folder belongs");
  auto answer = apply(Json::array({op("rename", "/data/media/a.srt", "/data/media/b.srt", "subtitle_1")}));
  EXPECT_EQ(answer.body, "Failed to create log directory: File exists (os error 17)");
  EXPECT_EQ(read_file(media() / "a.srt"), "A");
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

using testing::read_file;

// Uses 50 folders of 20 files, 1000 operations in all. Odd indexes move a file into its folder's
// Moved subfolder; even indexes rename it in place. Each file ends in i NUL bytes, so contents
// with NULs must survive both the apply and the undo.
TEST_F(ApplyRenames, ApplyThenUndoPutsEveryFileBackByteForByte) {
  constexpr int kFolders = 50, kFilesPerFolder = 20;
  Json operations = Json::array();
  std::map<std::string, std::string> original;  // local path -> bytes
  for (int f = 0; f < kFolders; ++f) {
    fs::create_directories(media() / ("Show " + std::to_string(f) + "/Moved"));
    for (int i = 0; i < kFilesPerFolder; ++i) {
      const std::string name = "Show " + std::to_string(f) + "/e" + std::to_string(i) + ".srt";
      // The value f*1000+i is unique because i stays below 1000. For example, folder 3, file 7
      // gives id subtitle_3007 and contents starting with "file 3007".
      const std::string bytes = "file " + std::to_string(f * 1000 + i) + std::string(static_cast<std::size_t>(i), '\0');
      put(name, bytes);
      original[local(name)] = bytes;
      const std::string target = "Show " + std::to_string(f) + (i % 2 ? "/Moved/" : "/") + "renamed " + std::to_string(i) + ".srt";
      operations.push_back(op(i % 2 ? "move" : "rename", "/data/media/" + name, "/data/media/" + target,
                              "subtitle_" + std::to_string(f * 1000 + i)));
    }
  }
  auto applied = apply(operations);
  ASSERT_TRUE(applied.ok) << applied.body;
  EXPECT_EQ(Json::parse(applied.body)["operations_applied"], kFolders * kFilesPerFolder);
  for (const auto& [path, bytes] : original) EXPECT_FALSE(fs::exists(path)) << path;

  // The undo reports all 1000 operations as applied and puts every file back with its original
  // bytes.
  auto undone = call_command("undo_last_rename");
  ASSERT_TRUE(undone.ok) << undone.body;
  auto result = Json::parse(undone.body);
  EXPECT_EQ(result["operations_applied"], kFolders * kFilesPerFolder);
  EXPECT_EQ(result["success"], true);
  for (const auto& [path, bytes] : original) EXPECT_EQ(read_file(path), bytes) << path;
  for (int f = 0; f < kFolders; ++f) {
    // The Moved folders existed before the run, so they remain after the undo, now empty.
    EXPECT_TRUE(fs::is_empty(media() / ("Show " + std::to_string(f) + "/Moved")));
  }
  // After the undo, only the lock file remains in the logs folder, so no rollback log is left
  // there.
  EXPECT_EQ(log_files(), std::vector<std::string>{"file-operations.lock"});
}

}  // namespace
}  // namespace kestrova
