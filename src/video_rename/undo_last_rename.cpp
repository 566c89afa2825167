#include "video_rename/undo_last_rename.h"

#include <algorithm>
#include <optional>
#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/system_error.h"
#include "platform/folders.h"
#include "core/system_calls.h"
#include "video_rename/file_operations.h"
#include "settings/settings.h"
#include "video_rename/file_run_lock.h"
#include "video_rename/library_folders.h"
#include "video_rename/rollback_log.h"

namespace kestrova {
namespace {

constexpr const char* kNoLogs = "No rollback logs found";
constexpr const char* kOutsideLibrary = "it lies outside the library folders";

bool recorded_as_failed(const nlohmann::json& entry) {
  if (!entry.is_object()) return false;
  auto status = entry.find("status");
  return status != entry.end() && status->is_string() && status->get_ref<const std::string&>() == "failed";
}

// Whether the entry moves only files inside the library. An entry that moves nothing (a convert
// without a backup, a type undo does not know) keeps its own answer.
Result<void> inside_library(const LibraryFolders& library, const RenameOperation& op) {
  const FinalPiece final_piece = final_piece_of(op);
  const bool restores_backup = op.operation_type == "convert" && op.backup_path;
  if (!restores_backup && op.operation_type != "rename" && op.operation_type != "move") return {};
  // The file that moves back and the place it goes to.
  const std::string& from = restores_backup ? *op.backup_path : op.new_path;
  if (library.holds(from, final_piece) && library.holds(op.original_path, final_piece)) return {};
  if (restores_backup) {
    return fail("Failed to restore backup " + *op.backup_path + " to " + op.original_path + ": " + kOutsideLibrary);
  }
  return fail("Failed to undo rename " + op.new_path + " to " + op.original_path + ": " + kOutsideLibrary);
}

}  // namespace

Result<RenameResult> undo_last_rename() {
  const std::string logs = logs_directory();
  auto folder = sys::path_status(logs);
  if (!folder) return fail(kNoLogs);
  // One run at a time: a second undo waits for this one, then finds the log it deleted gone and
  // takes the run before it.
  std::optional<FileRunLock> lock;
  if (S_ISDIR(folder->st_mode)) {
    auto held = lock_file_runs(logs);
    if (!held) return fail(held.error());
    lock.emplace(std::move(*held));
  }

  std::error_code ec;
  std::filesystem::directory_iterator listing(logs, ec);
  if (ec) return fail("Failed to read log directory: " + system_error_text(ec.value()));
  auto candidates = list_rollback_logs(std::move(listing));
  if (candidates.empty()) return fail(kNoLogs);
  std::stable_sort(candidates.begin(), candidates.end(), by_modified_time);
  const std::string log_path = candidates.front().path.string();

  auto bytes = read_whole_file(log_path);
  if (!bytes) return fail("Failed to read rollback log: " + bytes.error());
  if (!is_valid_utf8(*bytes)) return fail(std::string("Failed to read rollback log: ") + kInvalidUtf8Text);
  auto operations = read_rename_operations_text(*bytes);
  if (!operations) return fail("Failed to parse rollback log: " + operations.error());
  // The same text as a generic document: each entry's "status", and the entries as written for a
  // rewrite. It parses whenever the entries did.
  auto document = parse_json_document(*bytes);
  if (!document || !document->is_array() || document->size() != operations->size()) {
    return fail("Failed to parse rollback log: " + (document ? std::string("unexpected content") : document.error()));
  }

  // A rollback log is only a file in a folder: anyone may have written it. An entry is moved back
  // only where each of its paths lies under a mapped local root of the current settings (links
  // resolved); any other stays in the log, so undoing again once the mapping is back completes it.
  auto settings = get_settings();
  if (!settings) return fail("Failed to get settings: " + settings.error());
  const LibraryFolders library(collect_path_mappings_raw(*settings));

  RenameResult result;
  result.rollback_log_path = log_path;
  std::vector<bool> reversed(operations->size(), false);
  for (std::size_t i = operations->size(); i-- > 0;) {
    if (recorded_as_failed((*document)[i])) continue;  // never carried out: nothing to reverse
    auto undone = inside_library(library, (*operations)[i]);
    if (undone) undone = undo_file_operation((*operations)[i]);
    if (undone) {
      ++result.operations_applied;
      reversed[i] = true;
    } else {
      ++result.operations_failed;
      result.errors.push_back(undone.error());
    }
  }
  result.success = result.operations_failed == 0;

  // The log is deleted or rewritten only when it is still there with the bytes read: one that
  // is gone stays gone instead of coming back with entries reversed already.
  auto current = read_whole_file(log_path);
  if (!current || *current != *bytes) return result;
  if (result.success) {
    std::filesystem::remove(log_path, ec);  // a log that cannot be deleted changes nothing
    return result;
  }
  nlohmann::json remaining = nlohmann::json::array();
  for (std::size_t i = 0; i < reversed.size(); ++i) {
    if (!reversed[i]) remaining.push_back((*document)[i]);
  }
  if (auto r = replace_file_contents(log_path, to_pretty_json(remaining), 0644); !r) {
    // The log keeps every entry; the next undo then meets the reversed ones again.
    result.errors.push_back("Failed to update rollback log: " + r.error());
  }
  return result;
}

}  // namespace kestrova
