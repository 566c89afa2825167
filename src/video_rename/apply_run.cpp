#include "video_rename/apply_run.h"

#include <chrono>

#include "core/file_io.h"
#include "platform/folders.h"
#include "video_rename/file_run_lock.h"
#include "video_rename/rollback_log.h"

namespace kestrova {

Result<RenameResult> run_resolved_operations(std::vector<RenameOperation> resolved, const OperationExecutor& execute,
                                             const WallClock& clock, const RunCheckpoint& checkpoint) {
  const std::string logs = logs_directory();
  if (auto r = make_folder_tree(logs, 0700); !r) return fail("Failed to create log directory: " + r.error());
  // One run at a time, until its log is written: a second apply finds the files where this one
  // left them, and an undo finds this run's log whole.
  auto lock = lock_file_runs(logs);
  if (!lock) return fail(lock.error());
  const std::int64_t started =
      std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count();
  // The plan is on the disk before the first file moves: a run that is cut short can still be
  // undone.
  auto journal = RunJournal::begin(logs, started, resolved);
  if (!journal) return fail(journal.error());

  RenameResult result;
  std::vector<RollbackEntry> entries;
  entries.reserve(resolved.size());
  std::vector<std::string> made_folders;
  // A folder is in the journal before it is made: a run killed between the two leaves none that
  // recovery does not know of.
  OperationFolders folders{[&](const std::string& folder) { journal->note_folder(folder); }, {}};
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    if (checkpoint) checkpoint(RunPoint::before_operation, i);
    RenameOperation& op = resolved[i];
    folders.made.clear();
    auto done = execute(op, folders);
    // A failure, and a convert (whose outcome its paths cannot tell), are recorded at once.
    journal->record(i, done.has_value(), !done || op.operation_type == "convert");
    made_folders.insert(made_folders.end(), folders.made.begin(), folders.made.end());
    if (done) {
      ++result.operations_applied;
      entries.push_back({std::move(op), std::nullopt});
    } else {
      ++result.operations_failed;
      result.errors.push_back(done.error());
      entries.push_back({std::move(op), done.error()});
    }
  }
  if (checkpoint) checkpoint(RunPoint::after_operations, resolved.size());

  auto log_path = journal->finish(entries, made_folders, checkpoint);
  if (!log_path) return fail(log_path.error());
  result.rollback_log_path = std::move(*log_path);
  result.success = result.operations_failed == 0;
  return result;
}

}  // namespace kestrova
