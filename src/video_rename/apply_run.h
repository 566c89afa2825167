#pragma once
// The part of an apply run that comes after every path is resolved: make the logs folder, write
// the run's journal, run the operations in order (a failure is recorded and the run goes on),
// leave the rollback log in the journal's place.
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "rename_records/rename_records.h"
#include "video_rename/run_journal.h"

namespace kestrova {

// The folders one operation makes for its destination: each is told to `before_making` (which
// notes it in the run's journal) before it is made; an operation that succeeded lists those it
// made in `made`, outermost first.
struct OperationFolders {
  std::function<void(const std::string&)> before_making;
  std::vector<std::string> made;
};

// Runs one resolved operation.
using OperationExecutor = std::function<Result<void>(const RenameOperation&, OperationFolders& folders)>;

// Runs `resolved` (local paths) with `execute`, in order, holding the file-run lock (see
// file_run_lock.h) from before the first operation until the log is written. Fails before
// anything runs with "Failed to create log directory: …", "Failed to lock the logs folder: …",
// an interrupted run's recovery failure, or "Failed to write rollback log: …" (the journal); and
// after everything ran with "Failed to write rollback log: …"; otherwise answers the counts, the
// failure texts and the rollback log's path. `clock` names the log (its Unix seconds when the
// operations start). `checkpoint` is called at the points of RunPoint (tests stop a run there).
Result<RenameResult> run_resolved_operations(std::vector<RenameOperation> resolved, const OperationExecutor& execute,
                                             const WallClock& clock, const RunCheckpoint& checkpoint = {});

}  // namespace kestrova
