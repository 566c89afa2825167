// Apply, undo and clean-up started at the same time, from threads of one process and from
// separate processes: they run one after another, so each file moves at most once and each run's
// log tells exactly what that run did.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/media_home.h"
#include "video_rename/apply_run.h"
#include "video_rename/file_operations.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;

constexpr const char* kNoLogs = "ERR No rollback logs found";

std::string text_of(const CommandAnswer& a) { return (a.ok ? "OK " : "ERR ") + a.body; }

class FileRuns : public testing::MediaHome {
 protected:
  // `count` files "<set>/e<i>.mkv" with bytes of their own, and the operations that rename each
  // to "<set>/E<i> renamed.mkv" (server paths in, relative destinations, as the page sends them).
  Json make_set(const std::string& set, int first, int count) {
    Json ops = Json::array();
    for (int i = first; i < first + count; ++i) {
      const std::string from = set + "/e" + std::to_string(i) + ".mkv";
      put(from, bytes_of(set, i));
      ops.push_back(op("rename", "/data/media/" + from, to_name(set, i), "op-" + std::to_string(i)));
    }
    return ops;
  }
  static std::string to_name(const std::string& set, int i) { return set + "/E" + std::to_string(i) + " renamed.mkv"; }
  static std::string bytes_of(const std::string& set, int i) {
    return set + " file " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '\0');
  }
  static CommandAnswer apply(const Json& ops) {
    return call_command("apply_video_renames",
                        Json{{"request", {{"operations", ops}, {"server_id", "srv"}, {"_settings", Json::object()}}}});
  }
  // Where each file of the set is now: 'o' at its original place, 'n' at its new one (bytes
  // checked), '?' anywhere else or at both.
  std::string places(const std::string& set, int first, int count) const {
    std::string out;
    for (int i = first; i < first + count; ++i) {
      const fs::path o = media() / (set + "/e" + std::to_string(i) + ".mkv"), n = media() / to_name(set, i);
      const bool at_o = fs::exists(o) && read_file(o) == bytes_of(set, i);
      const bool at_n = fs::exists(n) && read_file(n) == bytes_of(set, i);
      out += at_o && !fs::exists(n) ? 'o' : at_n && !fs::exists(o) ? 'n' : '?';
    }
    return out;
  }
  // The operations of make_set as the executor gets them: local paths.
  std::vector<RenameOperation> resolved_set(const std::string& set, int first, int count) const {
    std::vector<RenameOperation> ops;
    for (int i = first; i < first + count; ++i) {
      ops.push_back(RenameOperation{"rename", local(set + "/e" + std::to_string(i) + ".mkv"), local(to_name(set, i)),
                                    std::nullopt, "op-" + std::to_string(i)});
    }
    return ops;
  }
  // Runs `ops` (local paths) through the video executor in a child process, which SIGKILL ends
  // where `checkpoint` raises it, or, with `killed_after_folder_of`, right after the system made
  // the first folder of that operation (by its index), before its file moves in.
  static std::string run_killed(const std::vector<RenameOperation>& ops, const RunCheckpoint& checkpoint,
                                std::optional<std::size_t> killed_after_folder_of = std::nullopt) {
    return testing::run_in_child([&] {
      std::size_t index = 0;
      auto r = run_resolved_operations(
          ops,
          [&](const RenameOperation& op, OperationFolders& folders) {
            std::function<void(const std::string&)> before_making = folders.before_making;
            if (index++ == killed_after_folder_of) {
              before_making = [&](const std::string& folder) {
                folders.before_making(folder);
                if (::mkdir(folder.c_str(), 0777) == 0) raise(SIGKILL);  // else its parent is still to make
              };
            }
            return execute_rename_operation(op, &folders.made, before_making);
          },
          system_wall_clock(), checkpoint);
      return r ? std::string("ran to its end") : r.error();
    });
  }
  static RunCheckpoint kill_at(RunPoint where, std::size_t at_index = 0) {
    return [=](RunPoint point, std::size_t index) {
      if (point == where && (point != RunPoint::before_operation || index == at_index)) raise(SIGKILL);
    };
  }
  std::vector<std::string> journals() const {
    std::vector<std::string> out;
    for (const auto& name : log_files()) {
      if (name.ends_with(".journal")) out.push_back(name);
    }
    return out;
  }
  void age_logs(int seconds) {
    for (const auto& name : rollback_files()) {
      const fs::path p = logs() / name;
      fs::last_write_time(p, fs::last_write_time(p) - std::chrono::seconds(seconds));
    }
  }
  static std::vector<std::string> concurrently(int n, const std::function<std::string()>& call) {
    std::vector<std::future<std::string>> running;
    for (int i = 0; i < n; ++i) running.push_back(std::async(std::launch::async, call));
    std::vector<std::string> out;
    for (auto& r : running) out.push_back(r.get());
    std::sort(out.begin(), out.end());
    return out;
  }
  static int applied(const std::string& answer) {
    if (!answer.starts_with("OK ")) return -1;
    auto result = Json::parse(answer.substr(3));
    return result["success"] == true ? result["operations_applied"].get<int>() : -1;
  }
};

TEST_F(FileRuns, ConcurrentUndosOfOneLogReverseItOnce) {
  struct Case {
    int undos;
    bool run_before;
  };
  for (const Case c : {Case{2, false}, Case{2, true}, Case{4, false}, Case{4, true}}) {
    SCOPED_TRACE(std::to_string(c.undos) + " undos" + (c.run_before ? ", a run before" : ""));
    const std::string set = "set" + std::to_string(c.undos) + (c.run_before ? "b" : "");
    if (c.run_before) {
      ASSERT_TRUE(apply(make_set(set + "-before", 0, 10)).ok);
      age_logs(100);
    }
    auto answer = apply(make_set(set, 0, 1000));
    ASSERT_EQ(applied(text_of(answer)), 1000) << answer.body;

    auto answers = concurrently(c.undos, [] { return text_of(call_command("undo_last_rename")); });
    std::multiset<int> counts;
    for (const auto& a : answers) counts.insert(a == kNoLogs ? 0 : applied(a));
    std::multiset<int> expected = {1000};
    if (c.run_before) expected.insert(10);
    while (static_cast<int>(expected.size()) < c.undos) expected.insert(0);
    EXPECT_EQ(counts, expected) << ::testing::PrintToString(answers);

    EXPECT_EQ(places(set, 0, 1000), std::string(1000, 'o'));
    if (c.run_before) {
      EXPECT_EQ(places(set + "-before", 0, 10), std::string(10, 'o'));
    }
    EXPECT_EQ(rollback_files(), std::vector<std::string>{});
    EXPECT_EQ(text_of(call_command("undo_last_rename")), kNoLogs);
  }
}

// Two kestrova-call processes, as a shell beside the window would start them.
TEST_F(FileRuns, UndosFromTwoProcessesReverseTheLogOnce) {
  ASSERT_TRUE(apply(make_set("tv", 0, 1000)).ok);
  const std::string call = std::string("'") + KESTROVA_CALL_PATH + "' undo_last_rename 2>&1";
  FILE* first = popen(call.c_str(), "r");
  FILE* second = popen(call.c_str(), "r");
  ASSERT_TRUE(first && second);
  std::vector<std::string> answers;
  for (FILE* p : {first, second}) {
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    if (out.ends_with('\n')) out.pop_back();
    answers.push_back(out);
  }
  std::sort(answers.begin(), answers.end());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], kNoLogs);
  EXPECT_EQ(applied(answers[1]), 1000) << answers[1];
  EXPECT_EQ(places("tv", 0, 1000), std::string(1000, 'o'));
  EXPECT_EQ(rollback_files(), std::vector<std::string>{});
}

TEST_F(FileRuns, AnApplyAndAnUndoTogetherEachSeeTheOtherWhole) {
  ASSERT_TRUE(apply(make_set("first", 0, 500)).ok);
  age_logs(100);
  const Json second = make_set("second", 0, 500);
  auto applying = std::async(std::launch::async, [&] { return text_of(apply(second)); });
  auto undoing = std::async(std::launch::async, [] { return text_of(call_command("undo_last_rename")); });
  const std::string applied_answer = applying.get(), undo_answer = undoing.get();
  EXPECT_EQ(applied(applied_answer), 500) << applied_answer;
  EXPECT_EQ(applied(undo_answer), 500) << undo_answer;

  // Either the undo came first (the first run is reversed, the second stands with its log) or
  // the apply did (the undo reversed it, and the first run's log is still there).
  const auto logs_left = rollback_files();
  ASSERT_EQ(logs_left.size(), 1u);
  const std::string log_text = read_file(logs() / logs_left[0]);
  if (places("first", 0, 500) == std::string(500, 'o')) {
    EXPECT_EQ(places("second", 0, 500), std::string(500, 'n'));
    EXPECT_NE(log_text.find("/second/"), std::string::npos);
  } else {
    EXPECT_EQ(places("first", 0, 500), std::string(500, 'n'));
    EXPECT_EQ(places("second", 0, 500), std::string(500, 'o'));
    EXPECT_NE(log_text.find("/first/"), std::string::npos);
  }
  EXPECT_EQ(log_text.find("\"failed\""), std::string::npos);
}

TEST_F(FileRuns, TwoAppliesOnOverlappingOperationsMoveEachFileOnce) {
  const Json all = make_set("tv", 0, 1000);
  const Json x(all.begin(), all.begin() + 700), y(all.begin() + 300, all.end());
  auto run_x = std::async(std::launch::async, [&] { return apply(x); });
  auto run_y = std::async(std::launch::async, [&] { return apply(y); });
  const CommandAnswer answers[] = {run_x.get(), run_y.get()};
  EXPECT_EQ(places("tv", 0, 1000), std::string(1000, 'n'));

  // Each log lists what its run did: the overlap succeeded in the run that came first and failed
  // in the other, because its source was gone.
  std::map<std::string, int> moved_by;  // operation id -> runs that moved it
  int failed = 0;
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer.ok) << answer.body;
    const Json result = Json::parse(answer.body);
    const Json entries = Json::parse(read_file(result["rollback_log_path"].get<std::string>()));
    int ok = 0;
    for (const auto& e : entries) {
      if (e["status"] == "success") {
        ++moved_by[e["operation_id"]];
        ++ok;
      } else {
        ++failed;
        EXPECT_EQ(e["error"], "Source file does not exist: " + e["original_path"].get<std::string>());
      }
    }
    EXPECT_EQ(result["operations_applied"], ok);
  }
  EXPECT_EQ(moved_by.size(), 1000u);
  EXPECT_TRUE(std::all_of(moved_by.begin(), moved_by.end(), [](const auto& m) { return m.second == 1; }));
  EXPECT_EQ(failed, 400);
}

// A lock that cannot be taken (here a folder where the lock file belongs) fails each command with
// the system's text before it touches anything: no file moved or removed, no log written or deleted.
TEST_F(FileRuns, ALockThatCannotBeTakenStopsEveryRunBeforeItStarts) {
  ASSERT_TRUE(apply(make_set("done", 0, 3)).ok);  // a run to undo, its folder left to clean up
  fs::create_directories(media() / "empty");
  const Json pending = make_set("pending", 0, 3);
  const auto logs_before = rollback_files();
  ASSERT_EQ(logs_before.size(), 1u);
  fs::remove(logs() / "file-operations.lock");
  fs::create_directory(logs() / "file-operations.lock");

  const std::string expected = "ERR Failed to lock the logs folder: Is a directory (os error 21)";
  EXPECT_EQ(text_of(apply(pending)), expected);
  EXPECT_EQ(text_of(call_command("undo_last_rename")), expected);
  EXPECT_EQ(text_of(call_command("cleanup_empty_folders",
                                 Json{{"request", {{"server_id", "srv"}, {"original_paths", {"/data/media/empty/x.mkv"}}}}})),
            expected);

  EXPECT_EQ(places("pending", 0, 3), "ooo");
  EXPECT_EQ(places("done", 0, 3), "nnn");
  EXPECT_TRUE(fs::is_directory(media() / "empty"));
  EXPECT_EQ(rollback_files(), logs_before);
}

// A run cut short by SIGKILL, in a child process, at each point where it can stand: before its
// first rename, after one, at half, after the last but before its log, and while the log takes the
// journal's place (a run where all went well, and one where an operation failed). Each time the
// next undo, in this process, reverses exactly what that run did, byte for byte, and leaves no
// journal; the run before it stays for the undo after.
TEST_F(FileRuns, ARunKilledAtAnyPointIsTheOneTheNextUndoReverses) {
  constexpr int kFiles = 10000;
  struct Case {
    const char* what;
    RunPoint point;
    std::size_t index;
    bool one_fails;
  };
  const Case cases[] = {
      {"before the first rename", RunPoint::before_operation, 0, false},
      {"after one rename", RunPoint::before_operation, 1, false},
      {"at half", RunPoint::before_operation, kFiles / 2, false},
      {"after the last rename", RunPoint::after_operations, 0, false},
      {"while the log replaces the journal", RunPoint::writing_log, 0, false},
      {"while the log of a run with a failure is written", RunPoint::writing_log, 0, true},
  };
  make_set("big", 0, kFiles);
  const std::string all_back(kFiles, 'o');
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string older = "older" + std::to_string(++n);
    ASSERT_EQ(applied(text_of(apply(make_set(older, 0, 3)))), 3);
    age_logs(100);

    auto ops = resolved_set("big", 0, kFiles);
    if (c.one_fails) ops[kFiles / 2].original_path += ".gone";
    ASSERT_EQ(run_killed(ops, kill_at(c.point, c.index)), "child ended with status " + std::to_string(SIGKILL));
    ASSERT_EQ(journals().size(), 1u);

    const bool nothing_done = c.point == RunPoint::before_operation && c.index == 0;
    const std::string first = text_of(call_command("undo_last_rename"));
    EXPECT_EQ(journals(), std::vector<std::string>{});
    EXPECT_EQ(places("big", 0, kFiles), all_back);
    if (nothing_done) {
      // Nothing of it to undo: the undo went on to the run before.
      EXPECT_EQ(applied(first), 3) << first;
      EXPECT_EQ(places(older, 0, 3), "ooo");
    } else {
      const int moved = c.point == RunPoint::before_operation ? static_cast<int>(c.index) : kFiles - (c.one_fails ? 1 : 0);
      EXPECT_EQ(applied(first), moved) << first.substr(0, 200);
      EXPECT_EQ(places(older, 0, 3), "nnn");
      EXPECT_EQ(applied(text_of(call_command("undo_last_rename"))), 3);
      EXPECT_EQ(places(older, 0, 3), "ooo");
    }
    EXPECT_EQ(rollback_files(), std::vector<std::string>{});
  }
}

// Chains of renames, as renumbering episodes by one sends them (each file takes the name the one
// before it has just left), killed at every point, also after the last rename and before any
// outcome is recorded. The next undo brings every file back to its own name, byte for byte.
TEST_F(FileRuns, AChainOfRenamesKilledBeforeItsOutcomesAreRecordedIsUndoneWhole) {
  struct Chain {
    const char* what;
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<std::string> files;
  };
  const Chain chains[] = {
      {"B to C, then A to B", {{"B.mkv", "C.mkv"}, {"A.mkv", "B.mkv"}}, {"A.mkv", "B.mkv"}},
      {"E3 to E4, E2 to E3, E1 to E2",
       {{"E3.mkv", "E4.mkv"}, {"E2.mkv", "E3.mkv"}, {"E1.mkv", "E2.mkv"}},
       {"E1.mkv", "E2.mkv", "E3.mkv"}},
      {"A to B, then B on to C", {{"A.mkv", "B.mkv"}, {"B.mkv", "C.mkv"}}, {"A.mkv"}},
      // One file named in two spellings by the two operations of the chain.
      {"B to C, then A to B spelled otherwise", {{"B.mkv", "C.mkv"}, {"A.mkv", "/./B.mkv"}}, {"A.mkv", "B.mkv"}},
  };
  for (const Chain& chain : chains) {
    std::vector<RenameOperation> ops;
    for (const auto& [from, to] : chain.renames) {
      ops.push_back({"rename", local("chain/" + from), local("chain/" + to), std::nullopt, "op-" + from});
    }
    for (std::size_t kill = 0; kill <= ops.size(); ++kill) {
      const bool after_all = kill == ops.size();
      SCOPED_TRACE(std::string(chain.what) + ", killed " +
                   (after_all ? "after the last rename" : "before rename " + std::to_string(kill)));
      fs::remove_all(media() / "chain");
      for (const auto& file : chain.files) put("chain/" + file, "the bytes of " + file + std::string(3, '\0'));
      const auto before = media_tree();

      const RunCheckpoint checkpoint =
          after_all ? kill_at(RunPoint::after_operations) : kill_at(RunPoint::before_operation, kill);
      ASSERT_EQ(run_killed(ops, checkpoint), "child ended with status " + std::to_string(SIGKILL));
      const std::string undone = text_of(call_command("undo_last_rename"));
      if (kill == 0) {
        EXPECT_EQ(undone, kNoLogs);
      } else {
        EXPECT_EQ(applied(undone), static_cast<int>(kill)) << undone;
      }
      EXPECT_EQ(media_tree(), before);
      EXPECT_EQ(journals(), std::vector<std::string>{});
      EXPECT_EQ(rollback_files(), std::vector<std::string>{});
    }
  }
}

// The folders a run makes, and a run killed past its last record of outcomes (they are written
// 256 at a time), or right after making an operation's folder and before moving its file in: the
// next undo leaves the library exactly as it was before the run, every folder the run made gone,
// a folder that was there before kept. Killed in its first operation, the run has nothing to undo,
// and its folder is gone all the same.
TEST_F(FileRuns, ARunKilledAfterMakingFoldersLeavesNoneBehindItsUndo) {
  constexpr std::size_t kFiles = 300;
  struct Case {
    const char* what;
    RunCheckpoint checkpoint;
    std::optional<std::size_t> killed_after_folder_of;
    int undone;
  };
  const Case cases[] = {
      {"after the last operation", kill_at(RunPoint::after_operations), std::nullopt, static_cast<int>(kFiles)},
      {"before operation 290", kill_at(RunPoint::before_operation, 290), std::nullopt, 290},
      {"after operation 291 made its show folder", {}, 291, 291},
      {"after operation 0 made its show folder", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(media());
    std::vector<RenameOperation> ops;
    for (std::size_t i = 0; i < kFiles; ++i) {
      const std::string from = "in/e" + std::to_string(i) + ".mkv";
      put(from, "episode " + std::to_string(i));
      // Three episodes a show, each in a season of its own: show folders and season folders new.
      ops.push_back({"rename", local(from),
                     local("Show " + std::to_string(i / 3) + "/Season " + std::to_string(i % 3) + "/E" +
                           std::to_string(i) + ".mkv"),
                     std::nullopt, "video_" + std::to_string(i)});
    }
    fs::create_directories(media() / "Show 5");  // there before the run: it stays
    const auto before = media_tree();

    ASSERT_EQ(run_killed(ops, c.checkpoint, c.killed_after_folder_of),
              "child ended with status " + std::to_string(SIGKILL));
    const std::string undone = text_of(call_command("undo_last_rename"));
    if (c.undone == 0) {
      EXPECT_EQ(undone, kNoLogs);
    } else {
      EXPECT_EQ(applied(undone), c.undone) << undone.substr(0, 200);
    }
    EXPECT_EQ(media_tree(), before);
    EXPECT_EQ(journals(), std::vector<std::string>{});
    EXPECT_EQ(rollback_files(), std::vector<std::string>{});
  }
}

// A journal is a file anyone may have written: the folders it names for operations that never
// finished go only where they are empty and lie inside the library below its root, links resolved.
TEST_F(FileRuns, AJournalRemovesNoFolderOutsideTheLibraryOrHoldingAnything) {
  const fs::path outside = home_.path() / "outside";
  fs::create_directories(outside / "Empty");
  fs::create_directories(outside / "Behind link");
  fs::create_directory_symlink(outside, media() / "link");
  fs::create_directories(media() / "Made/Deeper");
  put("Kept/mine.txt", "mine");
  const fs::path other_root = home_.path() / "other";  // a mapped folder, empty
  fs::create_directories(other_root);
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", media().string()),
                                                    mapping("srv", "/data/other", other_root.string())})}});
  fs::create_directories(logs());
  std::string journal = "[]";
  for (const fs::path& folder : {outside / "Empty", other_root, media() / "Kept", media() / "link/Behind link",
                                 media() / "Made", media() / "Made/Deeper"}) {
    journal += "\nD " + Json(folder.string()).dump();
  }
  testing::write_file(logs() / "rollback_100.journal", journal);

  EXPECT_EQ(text_of(call_command("undo_last_rename")), kNoLogs);
  EXPECT_EQ(journals(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(media() / "Made"));
  EXPECT_TRUE(fs::is_directory(outside / "Empty"));
  EXPECT_TRUE(fs::is_directory(outside / "Behind link"));
  EXPECT_EQ(read_file(media() / "Kept/mine.txt"), "mine");
  EXPECT_TRUE(fs::is_directory(other_root));
}

}  // namespace
}  // namespace kestrova
