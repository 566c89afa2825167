#pragma once
// The journal of an apply run in progress. Before its first operation a run writes its plan (every
// resolved operation, in the rollback log's own format) whole and flushed into the logs folder as
// "<stem>.journal", where "<stem>.json" is the name its rollback log will have; while it runs it
// appends what became of its operations, in batches, and each folder it makes, before making it;
// at the end the rollback log takes the journal's place. A run that never got there (its process
// was killed, the machine went down) leaves its journal behind, and the next apply, undo or
// clean-up turns it into that run's rollback log before anything else, so the next undo reverses
// the run that changed files last.
// The journal's name matches neither "rollback_*.json" nor "*.json": undo and the diagnostic
// bundle never read it as a log.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/system_calls.h"
#include "rename_records/rename_records.h"
#include "video_rename/rollback_log.h"

namespace kestrova {

// Where a run stands, for the tests that stop a run at a chosen point: before operation `index`
// (0 before the first), after the last operation, and while the rollback log replaces the journal.
enum class RunPoint { before_operation, after_operations, writing_log };
using RunCheckpoint = std::function<void(RunPoint, std::size_t index)>;

class RunJournal {
 public:
  // Writes the plan of a run that starts at `unix_seconds`, under the first stem of that second
  // that neither a log nor a journal has. Failure: "Failed to write rollback log: " + the cause
  // (nothing has been touched then).
  static Result<RunJournal> begin(const std::string& logs_folder, std::int64_t unix_seconds,
                                  const std::vector<RenameOperation>& plan);

  // The run is about to make `folder`: written at once, before the folder is made, so that a run
  // killed at any point leaves no folder the journal does not name.
  void note_folder(const std::string& folder);

  // Operation `index` (they come in order) ended, `done` or failed. Outcomes are kept and written
  // together; `at_once` writes them now. A write that fails costs only the record: the journal's
  // paths tell the rest.
  void record(std::size_t index, bool done, bool at_once);

  // Puts the rollback log of `entries` (every operation of the plan, in order) in the journal's
  // place, with the record of `made_folders` beside it, and answers its path. Failure: "Failed to
  // write rollback log: " + the cause; the journal then stays for the next run to recover.
  Result<std::string> finish(const std::vector<RollbackEntry>& entries, const std::vector<std::string>& made_folders,
                             const RunCheckpoint& checkpoint = {});

 private:
  RunJournal(std::string folder, std::string stem, std::size_t plan_size, FileDescriptor file)
      : folder_(std::move(folder)), stem_(std::move(stem)), plan_size_(plan_size), file_(std::move(file)) {}
  void write_pending();

  std::string folder_;
  std::string stem_;
  std::size_t plan_size_;
  FileDescriptor file_;  // the journal, open for appending
  std::size_t pending_first_ = 0;
  std::string pending_outcomes_;
};

// Turns every journal an interrupted run left in `logs_folder` into that run's rollback log,
// holding exactly the operations that were done: recorded as done, or, past the last record, a
// rename or move whose file is at its new path (or was moved on from there by a later operation
// that was done) and whose original path is empty or taken by a later operation that was done.
// The folders the run made that hold a done operation's new path are recorded beside the log for
// the undo; the others were made for operations that never finished, and go now where they are
// empty and lie inside the library (the current settings' mapped folders, below their roots), as
// the folders of an operation that fails do. A journal with no operation done is dropped. To be
// called holding the file-run lock. Failure: "Failed to recover an interrupted run: " + the
// journal's path + ": " + the cause.
Result<void> recover_interrupted_runs(const std::string& logs_folder);

}  // namespace kestrova
