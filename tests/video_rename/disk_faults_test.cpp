// A rollback log or a backup copy that cannot be written whole (a full disk, a file-size limit)
// leaves nothing behind that would block the next run or undo. The faults are real, and made in
// a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/media_home.h"
#include "video_rename/apply_video_renames.h"
#include "video_rename/file_operations.h"
#include "video_rename/undo_last_rename.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::string text_of(const Result<void>& r) { return r ? "OK" : r.error(); }

class DiskFaults : public testing::MediaHome {
 protected:
  ApplyRenamesRequest renames(const std::string& set, int count) {
    ApplyRenamesRequest request;
    request.server_id = "srv";
    for (int i = 0; i < count; ++i) {
      const std::string from = set + "/a long enough name for the log, file " + std::to_string(i) + ".mkv";
      put(from, set + std::to_string(i));
      request.operations.push_back(
          RenameOperation{"rename", "/data/media/" + from, set + "/renamed " + std::to_string(i) + ".mkv", std::nullopt,
                          "op-" + std::to_string(i)});
    }
    return request;
  }
  // The run before, a run whose log cannot be written (under `size_limit`, or on a full logs
  // folder), then an undo: what each answered and what the logs folder holds afterwards.
  std::string runs_with_a_failing_log(std::optional<unsigned long> size_limit) {
    const auto before = renames("before", 1), failing = renames("failing", 400);
    Json report;
    auto r1 = apply_video_renames(before);
    report["before"] = r1 ? Json(r1->operations_applied) : Json(r1.error());
    {
      std::optional<testing::FileSizeLimit> limit;
      if (size_limit) limit.emplace(*size_limit);
      auto r2 = apply_video_renames(failing);
      report["failing"] = r2 ? Json("written") : Json(r2.error());
    }
    report["logs"] = log_files();
    auto undone = undo_last_rename();
    report["undo"] = undone ? Json(undone->operations_applied) : Json(undone.error());
    report["back"] = fs::exists(local("before/a long enough name for the log, file 0.mkv"));
    report["logs_after_undo"] = log_files();
    return report.dump();
  }
};

TEST_F(DiskFaults, ALogThatCannotBeWrittenLeavesNoFileAndTheRunBeforeCanBeUndone) {
  auto expected = [](const std::string& cause) {
    return Json{{"before", 1},
                {"failing", "Failed to write rollback log: " + cause},
                {"logs", {"file-operations.lock", "rollback_X.json"}},
                {"undo", 1},
                {"back", true},
                {"logs_after_undo", {"file-operations.lock"}}};
  };
  // The one log of the run before has a name of the current second: write it as a pattern.
  auto general = [](std::string report) {
    Json r = Json::parse(report);
    for (auto& name : r["logs"]) {
      if (name.get<std::string>().starts_with("rollback_")) name = "rollback_X.json";
    }
    return r;
  };

  // Far less than the failing run's log (about 140 KB).
  const std::string limited = testing::run_in_child([&] { return runs_with_a_failing_log(16 * 1024); });
  EXPECT_EQ(general(limited), expected("File too large (os error 27)")) << limited;

  fs::remove_all(logs());
  fs::remove_all(media());
  fs::create_directories(media());
  auto full = testing::run_with_small_file_system(logs(), 64 * 1024, [&] {
    return runs_with_a_failing_log(std::nullopt);
  });
  if (!full) GTEST_SKIP() << "a tmpfs of its own needs root; the file-size limit case ran";
  EXPECT_EQ(general(*full), expected("No space left on device (os error 28)")) << *full;
  EXPECT_FALSE(fs::exists(logs() / "file-operations.lock")) << "the tmpfs was the child's alone";
}

TEST_F(DiskFaults, ABackupCopyThatFailsPartWayIsRemovedAndTheConvertRunsOnceThereIsRoom) {
  const fs::path folder = media() / "subs";
  auto report = testing::run_with_small_file_system(folder, 128 * 1024, [&] {
    const std::string source = (folder / "film.srt").string(), filler = (folder / "filler").string();
    const std::string text(40 * 1024, 's');
    write_file(source, text);
    write_file(filler, std::string(60 * 1024, 'f'));  // 28 KiB left: the backup stops part-way
    const RenameOperation convert{"convert", source, (folder / "film.utf8.srt").string(), (folder / "film.srt.bak").string(),
                                  "subtitle_1"};
    Json r;
    r["first"] = text_of(execute_file_operation(convert));
    r["after_first"] = {fs::exists(folder / "film.srt.bak"), fs::exists(folder / "film.utf8.srt"),
                        read_file(source) == text};
    fs::remove(filler);
    r["retry"] = text_of(execute_file_operation(convert));
    r["after_retry"] = {read_file(folder / "film.srt.bak") == text,
                        read_file(folder / "film.utf8.srt") == "\xEF\xBB\xBF" + text, read_file(source) == text};
    return r.dump();
  });
  if (!report) GTEST_SKIP() << "a tmpfs of its own needs root";
  EXPECT_EQ(Json::parse(*report), (Json{{"first", "Failed to create backup: No space left on device (os error 28)"},
                                        {"after_first", {false, false, true}},
                                        {"retry", "OK"},
                                        {"after_retry", {true, true, true}}}))
      << *report;
}

}  // namespace
}  // namespace kestrova
