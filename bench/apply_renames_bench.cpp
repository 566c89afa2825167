// apply_video_renames over 10,000 files in one folder tree, beside the bare system calls the
// same renames need, so that the engine's own cost shows: path resolution, the executor's folder
// and source checks, the run's journal and the rollback log. BM_Floor is what any run must do (one rename(2) per
// file, then the same log bytes written and flushed); report BM_ApplyVideoRenames against it.
// BM_LibraryCheck is the share of it that keeps every path inside the library with links resolved.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/safe_files.h"
#include "video_rename/apply_run.h"
#include "video_rename/apply_video_renames.h"
#include "video_rename/file_operations.h"
#include "video_rename/library_folders.h"
#include "video_rename/rollback_log.h"
#include "video_rename/run_journal.h"
#include "video_rename/undo_last_rename.h"

namespace fs = std::filesystem;
using namespace kestrova;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

// A home of its own (settings file with one mapping, logs folder) and the media tree:
// Show 000/Season 01/e000.mkv … 100 folders of 100 files.
struct Library {
  fs::path home;
  fs::path media;
  std::vector<std::string> relative_a, relative_b;  // "Show 000/Season 01/e000.mkv" and its new name

  Library() {
    std::string tmpl = (fs::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    home = mkdtemp(tmpl.data());
    media = home / "media";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    fs::create_directories(home / ".config/com.varnholt.kestrova");
    std::ofstream(home / ".config/com.varnholt.kestrova/settings.json")
        << nlohmann::json{{"pathMappings",
                           {{{"server_id", "srv"}, {"plex_root", "/data/media"}, {"local_root", media.string()}}}}}
               .dump();
    for (int f = 0; f < kFolders; ++f) {
      char folder[64];
      snprintf(folder, sizeof folder, "Show %03d/Season 01", f);
      fs::create_directories(media / folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        char a[128], b[128];
        snprintf(a, sizeof a, "%s/Show %03d - s01e%03d.mkv", folder, f, i);
        snprintf(b, sizeof b, "%s/Show %03d - S01E%03d - Episode Title.mkv", folder, f, i);
        relative_a.push_back(a);
        relative_b.push_back(b);
        std::ofstream(media / a) << "x";
      }
    }
  }
  ~Library() { fs::remove_all(home); }

  // The request the page sends: server paths in, relative destinations.
  ApplyRenamesRequest request(bool forward) const {
    ApplyRenamesRequest r;
    r.server_id = "srv";
    const auto& from = forward ? relative_a : relative_b;
    const auto& to = forward ? relative_b : relative_a;
    for (std::size_t i = 0; i < from.size(); ++i) {
      r.operations.push_back(RenameOperation{"rename", "/data/media/" + from[i], to[i], std::nullopt,
                                             "op-" + std::to_string(i)});
    }
    return r;
  }
  // The same operations with local paths, as the executor gets them.
  std::vector<RenameOperation> resolved(bool forward) const {
    std::vector<RenameOperation> ops;
    const auto& from = forward ? relative_a : relative_b;
    const auto& to = forward ? relative_b : relative_a;
    for (std::size_t i = 0; i < from.size(); ++i) {
      ops.push_back(RenameOperation{"rename", (media / from[i]).string(), (media / to[i]).string(), std::nullopt, ""});
    }
    return ops;
  }
  void clear_logs() const { fs::remove_all(home / ".local/share/com.varnholt.kestrova/logs"); }
};

Library& library() {
  static Library lib;
  return lib;
}

// Renames every file forth and back with `step`, one direction per iteration, and leaves the
// library as it found it.
template <class Step>
void rename_back_and_forth(benchmark::State& state, Step step) {
  auto& lib = library();
  auto forward = lib.resolved(true), back = lib.resolved(false);
  bool fwd = true;
  for (auto _ : state) {
    for (const auto& op : fwd ? forward : back) {
      if (!step(op)) state.SkipWithError("rename failed");
    }
    fwd = !fwd;
  }
  if (!fwd) for (const auto& op : back) step(op);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(forward.size()));
}

// The floor: one rename(2) per file.
void BM_BareRename(benchmark::State& state) {
  rename_back_and_forth(state, [](const RenameOperation& op) {
    return ::rename(op.original_path.c_str(), op.new_path.c_str()) == 0;
  });
}

// renameat2 with RENAME_NOREPLACE, the call every rename of the engine makes.
void BM_RenameNoReplace(benchmark::State& state) {
  rename_back_and_forth(state,
                        [](const RenameOperation& op) { return rename_no_replace(op.original_path, op.new_path).has_value(); });
}

// The video executor on resolved paths: folder check, source check, rename.
void BM_VideoExecutor(benchmark::State& state) {
  rename_back_and_forth(state, [](const RenameOperation& op) { return execute_rename_operation(op).has_value(); });
}

// Writing the rollback log of such a run (10,000 entries, pretty JSON, flushed to the disk).
void BM_RollbackLogWrite(benchmark::State& state) {
  auto& lib = library();
  std::vector<RollbackEntry> entries;
  for (auto& op : lib.resolved(true)) entries.push_back({op, std::nullopt});
  const std::string folder = (lib.home / "bench-logs").string();
  fs::create_directories(folder);
  std::int64_t second = 0;
  for (auto _ : state) {
    if (!write_rollback_log(folder, ++second, entries)) state.SkipWithError("write failed");
  }
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}

// The journal of such a run on its own: the plan written and flushed before the first rename, the
// outcomes recorded as the run goes, and the log put in the journal's place at the end. Compare
// with BM_RollbackLogWrite, the log a run writes whatever happens.
void BM_RunJournal(benchmark::State& state) {
  auto& lib = library();
  const auto plan = lib.resolved(true);
  std::vector<RollbackEntry> entries;
  for (auto& op : plan) entries.push_back({op, std::nullopt});
  const std::string folder = (lib.home / "bench-journal").string();
  fs::create_directories(folder);
  std::int64_t second = 0;
  const std::vector<std::string> none;
  for (auto _ : state) {
    auto journal = RunJournal::begin(folder, ++second, plan);
    if (!journal) state.SkipWithError("journal failed");
    for (std::size_t i = 0; i < plan.size(); ++i) journal->record(i, true, false);
    if (!journal->finish(entries, none)) state.SkipWithError("finish failed");
  }
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}

// The floor of a run: every rename with one rename(2), then the run's log bytes into a new file,
// flushed to the disk, in the logs folder the command uses.
void BM_Floor(benchmark::State& state) {
  auto& lib = library();
  auto forward = lib.resolved(true), back = lib.resolved(false);
  std::vector<RollbackEntry> entries;
  for (auto& op : forward) entries.push_back({op, std::nullopt});
  const std::string text = rollback_log_text(entries);
  const fs::path logs = lib.home / ".local/share/com.varnholt.kestrova/logs";
  fs::create_directories(logs);
  const std::string log = (logs / "floor.json").string();
  bool fwd = true;
  for (auto _ : state) {
    for (const auto& op : fwd ? forward : back) {
      if (::rename(op.original_path.c_str(), op.new_path.c_str()) != 0) state.SkipWithError("rename failed");
    }
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("log write failed");
    }
    ::close(fd);
    fwd = !fwd;
    state.PauseTiming();
    ::unlink(log.c_str());
    state.ResumeTiming();
  }
  if (!fwd) for (const auto& op : back) ::rename(op.original_path.c_str(), op.new_path.c_str());
  lib.clear_logs();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(forward.size()));
}

// The library check of such a run alone: each source and destination placed under its mapped
// folder with its links resolved, as resolution does before any file is touched.
void BM_LibraryCheck(benchmark::State& state) {
  auto& lib = library();
  const auto ops = lib.resolved(true);
  const std::vector<PathMapping> mappings = {PathMapping{"srv", "/data/media", lib.media.string(), std::nullopt}};
  for (auto _ : state) {
    const LibraryFolders folders(mappings);
    for (const auto& op : ops) {
      if (!folders.holds(op.original_path, FinalPiece::Kept) || !folders.holds(op.new_path, FinalPiece::Kept)) {
        state.SkipWithError("outside the library");
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
}

// The run after resolution: lock, journal, execution, rollback log.
void BM_ResolvedRun(benchmark::State& state) {
  auto& lib = library();
  auto forward = lib.resolved(true), back = lib.resolved(false);
  bool fwd = true;
  for (auto _ : state) {
    auto result = run_resolved_operations(
        fwd ? forward : back,
        [](const RenameOperation& op, OperationFolders& folders) {
          return execute_rename_operation(op, &folders.made, folders.before_making);
        },
        system_wall_clock());
    if (!result || !result->success) state.SkipWithError("run failed");
    fwd = !fwd;
    state.PauseTiming();
    lib.clear_logs();
    state.ResumeTiming();
  }
  if (!fwd) for (const auto& op : back) execute_rename_operation(op);
  lib.clear_logs();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(forward.size()));
}

// The whole run as the command does it: settings, resolution, execution, rollback log.
void BM_ApplyVideoRenames(benchmark::State& state) {
  auto& lib = library();
  const auto forward = lib.request(true), back = lib.request(false);
  bool fwd = true;
  for (auto _ : state) {
    auto result = apply_video_renames(fwd ? forward : back);
    if (!result || !result->success) state.SkipWithError("apply failed");
    fwd = !fwd;
    state.PauseTiming();
    lib.clear_logs();
    state.ResumeTiming();
  }
  if (!fwd) apply_video_renames(back);
  lib.clear_logs();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(forward.operations.size()));
}

// A run of `request`, made outside the timing for an undo to reverse; its rollback log's path.
std::string applied_untimed(benchmark::State& state, const ApplyRenamesRequest& request) {
  state.PauseTiming();
  auto applied = apply_video_renames(request);
  if (!applied || !applied->success) state.SkipWithError("apply failed");
  state.ResumeTiming();
  return applied ? applied->rollback_log_path : std::string();
}

// The floor of an undo: the newest log's bytes read, every file renamed back with one rename(2),
// the log unlinked. Each iteration undoes a run that apply made (not timed). With argument 1 each
// entry's two paths are also placed with their links resolved, one realpath(3) of each path's
// folder, as a check made entry by entry asks the system at least.
void BM_UndoFloor(benchmark::State& state) {
  const bool checked = state.range(0) == 1;
  auto& lib = library();
  const auto forward = lib.request(true);
  const auto back = lib.resolved(false);
  for (auto _ : state) {
    const std::string log = applied_untimed(state, forward);
    int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes;
    char buffer[1 << 16];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
    char real[PATH_MAX];
    for (const auto& op : back) {
      if (checked && (!::realpath(fs::path(op.original_path).parent_path().c_str(), real) ||
                      !::realpath(fs::path(op.new_path).parent_path().c_str(), real))) {
        state.SkipWithError("realpath failed");
      }
      if (::rename(op.original_path.c_str(), op.new_path.c_str()) != 0) state.SkipWithError("rename failed");
    }
    ::unlink(log.c_str());
  }
  lib.clear_logs();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(back.size()));
}

// The undo command's work on the same run: the log read once, every entry reversed, the log removed.
void BM_UndoLastRename(benchmark::State& state) {
  auto& lib = library();
  const auto forward = lib.request(true);
  for (auto _ : state) {
    applied_untimed(state, forward);
    auto undone = undo_last_rename();
    if (!undone || !undone->success || undone->operations_applied != forward.operations.size()) {
      state.SkipWithError("undo failed");
    }
  }
  lib.clear_logs();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(forward.operations.size()));
}

}  // namespace

BENCHMARK(BM_UndoFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoLastRename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameNoReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoExecutor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RollbackLogWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolvedRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyVideoRenames)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
