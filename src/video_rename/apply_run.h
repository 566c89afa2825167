#pragma once
// The part of an apply run that comes after every path is resolved: make the logs folder, run
// the operations in order (a failure is recorded and the run goes on), leave the rollback log.
#include <functional>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "rename_records/rename_records.h"

namespace kestrova {

using OperationExecutor = std::function<Result<void>(const RenameOperation&)>;

// Runs `resolved` (local paths) with `execute`, in order, holding the file-run lock (see
// file_run_lock.h) from before the first operation until the log is written. Fails before
// anything runs with "Failed to create log directory: …" or "Failed to lock the logs folder: …",
// and after everything ran with "Failed to write rollback log: …"; otherwise answers the counts,
// the failure texts and the rollback log's path. `clock` names the log (its Unix seconds when the
// operations start).
Result<RenameResult> run_resolved_operations(std::vector<RenameOperation> resolved, const OperationExecutor& execute,
                                             const WallClock& clock);

}  // namespace kestrova
