#include "video_rename/file_run_lock.h"

#include "core/path_text.h"
#include "core/safe_files.h"

namespace kestrova {

Result<FileRunLock> lock_file_runs(const std::string& logs_folder) {
  static std::mutex runs;
  std::unique_lock in_process(runs);
  auto held = lock_file_exclusively(join_path_piece(logs_folder, kFileRunLockName));
  if (!held) return fail("Failed to lock the logs folder: " + held.error().text);
  return FileRunLock(std::move(in_process), std::move(*held));
}

}  // namespace kestrova
