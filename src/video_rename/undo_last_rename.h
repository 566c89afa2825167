#pragma once
// Undo of the last apply run: the newest rollback log of the logs folder is worked through from
// its last entry to its first.
#include "core/result.h"
#include "rename_records/rename_records.h"

namespace kestrova {

// Deletes the log when every reversal succeeded. When some failed, the log is rewritten with just
// the entries that were not reversed, so the next undo retries those and nothing else. Either
// happens only to the log as it was read. Holds the file-run lock (file_run_lock.h) throughout.
Result<RenameResult> undo_last_rename();

}  // namespace kestrova
