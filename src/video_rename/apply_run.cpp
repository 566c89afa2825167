#include "video_rename/apply_run.h"

#include <chrono>

#include "core/file_io.h"
#include "platform/folders.h"
#include "video_rename/file_run_lock.h"
#include "video_rename/rollback_log.h"

namespace kestrova {

Result<RenameResult> run_resolved_operations(std::vector<RenameOperation> resolved, const OperationExecutor& execute,
                                             const WallClock& clock) {
  const std::string logs = logs_directory();
  if (auto r = make_folder_tree(logs, 0700); !r) return fail("Failed to create log directory: " + r.error());
  // One run at a time, until its log is written: a second apply finds the files where this one
  // left them, and an undo finds this run's log whole.
  auto lock = lock_file_runs(logs);
  if (!lock) return fail(lock.error());
  const std::int64_t started =
      std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count();

  RenameResult result;
  std::vector<RollbackEntry> entries;
  entries.reserve(resolved.size());
  for (auto& op : resolved) {
    auto done = execute(op);
    if (done) {
      ++result.operations_applied;
      entries.push_back({std::move(op), std::nullopt});
    } else {
      ++result.operations_failed;
      result.errors.push_back(done.error());
      entries.push_back({std::move(op), done.error()});
    }
  }

  auto log_path = write_rollback_log(logs, started, entries);
  if (!log_path) return fail(log_path.error());
  result.rollback_log_path = std::move(*log_path);
  result.success = result.operations_failed == 0;
  return result;
}

}  // namespace kestrova
