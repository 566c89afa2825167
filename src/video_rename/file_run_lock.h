#pragma once
// Apply, undo and clean-up change the same files and the same logs folder, so they run one at a
// time: within this process (one mutex) and across processes (an advisory lock on
// "file-operations.lock" in the logs folder), so that two windows, or kestrova-call beside the
// window, never interleave. A run waits for the one before it to end.
#include <mutex>
#include <string>

#include "core/result.h"
#include "core/system_calls.h"

namespace kestrova {

inline constexpr const char* kFileRunLockName = "file-operations.lock";

// Held while it lives.
class FileRunLock {
 public:
  FileRunLock(std::unique_lock<std::mutex> in_process, FileDescriptor across_processes)
      : in_process_(std::move(in_process)), across_processes_(std::move(across_processes)) {}
  FileRunLock(FileRunLock&&) = default;
  FileRunLock& operator=(FileRunLock&&) = delete;

 private:
  // Members go in reverse order: the file's lock is given up before the mutex.
  std::unique_lock<std::mutex> in_process_;
  FileDescriptor across_processes_;
};

// Waits for the run before to end, then holds the lock, and turns the journal of a run that was
// cut short (its process killed) into that run's rollback log (run_journal.h) before the caller
// does anything. `logs_folder` must exist. Fails with "Failed to lock the logs folder: " + the
// system's text, or with the recovery's failure (nothing else is touched then).
Result<FileRunLock> lock_file_runs(const std::string& logs_folder);

}  // namespace kestrova
