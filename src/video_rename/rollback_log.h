#pragma once
// The rollback log every apply run leaves in the logs folder: "rollback_<unix seconds>.json", a
// pretty-printed JSON array with one object per executed operation (keys sorted, paths local).
// It reads back as a list of RenameOperation; `status` and `error` tell what happened.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "rename_records/rename_records.h"
#include "video_rename/library_folders.h"

namespace kestrova {

// A rollback log names the user's files: readable by the user alone, like the settings and the
// exports. A rewritten one (undo keeps what it could not move back) takes the mode again.
inline constexpr unsigned kRollbackLogMode = 0600;

// One executed operation: its error text when it failed.
struct RollbackEntry {
  RenameOperation operation;
  std::optional<std::string> error;
};

// The log's whole text ("[]" for a run without operations), without a final line feed.
std::string rollback_log_text(const std::vector<RollbackEntry>& entries);
// The same for operations that were all done.
std::string rollback_log_text_all_done(const std::vector<RenameOperation>& done);

// Writes the log of a run that started at `unix_seconds` into `logs_folder` and returns its path.
// The file is always new: when a log of that second exists (two runs within one second), the
// name gets "_2", "_3", … before ".json". The log appears whole or not at all (written under a
// temporary name, flushed, then named). Failure: "Failed to write rollback log: " + the cause.
Result<std::string> write_rollback_log(const std::string& logs_folder, std::int64_t unix_seconds,
                                       const std::vector<RollbackEntry>& entries);

// The same under the name `stem` + ".json" ("rollback_<seconds>", or with its "_n"); when that is
// taken, `stem` + "_2.json", "_3.json", … .
Result<std::string> write_rollback_log_named(const std::string& logs_folder, const std::string& stem,
                                             const std::vector<RollbackEntry>& entries);

// "rollback_<seconds>" and, for the second and later runs of one second, "_<n>".
std::string rollback_log_stem(std::int64_t unix_seconds, int attempt);

// The folders a run created, recorded beside its rollback log "<stem>.json" in a file of its own,
// "<stem>.folders" (a JSON array of their paths, outermost first), so that undo can take them back
// once they are empty again. The log's own format stays as it is.
std::string folders_record_path(std::string_view log_path);

// Writes the record beside `log_path` (a run that made no folder writes none), whole or not at all.
// Failure: "Failed to write rollback log: " + the cause.
Result<void> write_folders_record(std::string_view log_path, const std::vector<std::string>& folders);

// The folders recorded beside `log_path`; none when there is no record or it cannot be read.
std::vector<std::string> read_folders_record(std::string_view log_path);

// Whether an operation moves a file from its original path to its new one ("rename" or "move"),
// so that its paths alone tell whether it was done.
inline bool moves_a_file(const RenameOperation& op) { return op.operation_type == "rename" || op.operation_type == "move"; }

// Adds to `folders` the folders on the way to `path`: its parent folder and every one above it.
void add_folders_holding(std::unordered_set<std::string>& folders, std::string_view path);

// Removes, deepest first, each of `folders` that is empty and lies inside the library below its
// mapped root, links resolved. A record or a journal is a file anyone may have written: a mapped
// root, a folder above one, or one outside every mapped folder is never touched, whatever it says.
void remove_run_folders_inside(std::vector<std::string> folders, const LibraryFolders& library);

// A rollback log found in the logs folder, with its last-write time (the oldest possible time when
// it cannot be read).
struct RollbackLogFile {
  std::filesystem::path path;
  std::filesystem::file_time_type modified;
};

// The entries of a logs-folder listing whose names `wanted` accepts, in listing order. Entries the
// listing cannot deliver are skipped.
std::vector<RollbackLogFile> list_log_files(std::filesystem::directory_iterator listing,
                                            const std::function<bool(std::string_view name)>& wanted);

// The entries whose names begin with "rollback_" and end with ".json" (case counts).
std::vector<RollbackLogFile> list_rollback_logs(std::filesystem::directory_iterator listing);

// Newest first; use with std::stable_sort so that equal times keep the listing order.
bool by_modified_time(const RollbackLogFile& a, const RollbackLogFile& b);

}  // namespace kestrova
