/*
 * Takes the in-process mutex, then the lock file in the logs folder, then recovers interrupted
 * runs.
 */
#include "video_rename/file_run_lock.h"

#include "core/path_text.h"
#include "core/safe_files.h"
#include "video_rename/run_journal.h"

namespace kestrova {

Result<FileRunLock> lock_file_runs(const std::string& logs_folder) {
  static std::mutex runs;
  std::unique_lock in_process(runs);
  auto held = lock_file_exclusively(join_path_piece(logs_folder, kFileRunLockName));
  if (!held) return fail("Failed to lock the logs folder: " + held.error().text);
  FileRunLock lock(std::move(in_process), std::move(*held));
  // Recovery runs with both locks held; on its failure `lock` is destroyed, releasing both.
  if (auto r = recover_interrupted_runs(logs_folder); !r) return fail(r.error());
  return lock;
}

}  // namespace kestrova
