#pragma once
// The layer of the rename engine that touches files: executing one operation on local paths and
// undoing one. Every rename, move, backup copy and restore refuses to replace a file that is
// already there; such a clash fails that one operation with the system's text.
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "rename_records/rename_records.h"

namespace kestrova {

// The video executor: requires the source, then renames ("rename" and "move" differ only in the
// wording of their failure), creating the destination's missing folders when the rename needs
// them. An operation that fails leaves no folder of its own behind; the folders one that succeeds
// made are appended to `made_folders` (outermost first) when it is given. `before_making` is told
// each folder before it is made (an apply run writes it to its journal then).
Result<void> execute_rename_operation(const RenameOperation& operation,
                                      std::vector<std::string>* made_folders = nullptr,
                                      const std::function<void(const std::string&)>& before_making = {});

// The subtitle executor: "rename" and "move" as one rename without creating folders; "convert"
// writes a UTF-8 copy (with its byte-order mark) to `new_path` after a backup copy of the
// source to `backup_path` (no backup path: nothing to do).
Result<void> execute_file_operation(const RenameOperation& operation);

// Reverses one operation read back from a rollback log. The original path's missing folders are
// made again (0755) when a clean-up removed them after the run.
Result<void> undo_file_operation(const RenameOperation& operation);

// The step of undoing a convert that moves the backup back to `original_path`.
Result<void> restore_backup(const std::string& backup_path, const RenameOperation& operation);

}  // namespace kestrova
