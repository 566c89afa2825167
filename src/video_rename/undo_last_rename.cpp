#include "video_rename/undo_last_rename.h"

#include <algorithm>
#include <dirent.h>
#include <unordered_map>
#include <optional>
#include <filesystem>
#include <unordered_set>
#include <system_error>

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/path_text.h"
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

// A rollback log as read, in one reading: its text, and its entries each with the members the
// operation does not name (its "status" among them).
struct LoadedLog {
  std::string path;
  std::string bytes;
  std::vector<json::WithOtherMembers<RenameOperation>> entries;
};

Result<LoadedLog> load_rollback_log(std::string path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return fail("Failed to read rollback log: " + bytes.error());
  if (!is_valid_utf8(*bytes)) return fail(std::string("Failed to read rollback log: ") + kInvalidUtf8Text);
  auto entries = json::read_from_text<std::vector<json::WithOtherMembers<RenameOperation>>>(*bytes);
  if (!entries) return fail("Failed to parse rollback log: " + entries.error());
  return LoadedLog{std::move(path), std::move(*bytes), std::move(*entries)};
}

// A log with entries none of which changed a file: each failed, or renamed a path to itself (a
// row applied again with the name it has already).
bool changed_no_file(const LoadedLog& log) {
  return !log.entries.empty() && std::all_of(log.entries.begin(), log.entries.end(), [](const auto& entry) {
    const RenameOperation& op = entry.record;
    return recorded_as_failed(entry.other_members) || (moves_a_file(op) && op.original_path == op.new_path);
  });
}

// Still there with the bytes read: a log another undo has dealt with meanwhile is left to it.
bool unchanged_since_read(const LoadedLog& log) {
  auto current = read_whole_file(log.path);
  return current && *current == log.bytes;
}

void remove_log_and_record(const std::string& log_path) {
  std::error_code ec;
  std::filesystem::remove(log_path, ec);
  if (!ec) std::filesystem::remove(folders_record_path(log_path), ec);
}

// Removes the folders the run recorded as made, where they are empty, deepest first. A record is
// a file someone else may have written, so only a folder that held a file this undo moved back is
// taken, and only one inside the library below its mapped root (links resolved): never the root
// itself, nor a folder above it or outside it.
void remove_run_folders(const std::string& log_path,
                        const std::vector<json::WithOtherMembers<RenameOperation>>& entries,
                        const std::vector<bool>& reversed, const LibraryFolders& library) {
  std::vector<std::string> recorded = read_folders_record(log_path);
  if (recorded.empty()) return;
  std::unordered_set<std::string> holders;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (reversed[i]) add_folders_holding(holders, entries[i].record.new_path);
  }
  std::erase_if(recorded, [&](const std::string& folder) { return !holders.contains(folder); });
  remove_run_folders_inside(std::move(recorded), library);
}

// Whether each name an undo moves back is a plain file, from one listing per folder (a look-up
// per file would cost as much as the move), kept in step with the moves the undo makes.
class PlainFiles {
 public:
  bool holds(const std::string& path) {
    const auto* names = listing(parent_folder(path));
    if (!names) return false;
    auto found = names->find(std::string(path_file_name(path)));
    if (found == names->end()) return false;
    if (found->second != DT_UNKNOWN) return found->second == DT_REG;
    auto status = sys::link_status(path);  // a file system that keeps no types
    return status && S_ISREG(status->st_mode);
  }

  // A plain file went from `from` to `to`.
  void moved(const std::string& from, const std::string& to) {
    if (auto* names = listed(parent_folder(from))) names->erase(std::string(path_file_name(from)));
    if (auto* names = listed(parent_folder(to))) names->insert_or_assign(std::string(path_file_name(to)), DT_REG);
  }

 private:
  using Names = std::unordered_map<std::string, unsigned char>;
  std::unordered_map<std::string, Names> folders_;

  Names* listed(const std::string& folder) {
    auto found = folders_.find(folder);
    return found == folders_.end() ? nullptr : &found->second;
  }
  const Names* listing(const std::string& folder) {
    if (auto* names = listed(folder)) return names;
    auto list = sys::list_folder(folder);
    if (!list) return nullptr;  // listed again when asked again
    Names names;
    while (auto entry = list->next_entry()) names.emplace(entry->name, entry->type);
    return &folders_.emplace(folder, std::move(names)).first->second;
  }
};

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
  std::stable_sort(candidates.begin(), candidates.end(), by_modified_time);

  // The newest log of a run that changed files: one whose every entry failed or renamed a file to
  // its own name changed none and has nothing to undo, so it goes, and the run before it is the
  // one to reverse.
  std::optional<LoadedLog> loaded;
  for (const auto& candidate : candidates) {
    auto log = load_rollback_log(candidate.path.string());
    if (!log) return fail(log.error());
    if (!changed_no_file(*log)) {
      loaded = std::move(*log);
      break;
    }
    if (unchanged_since_read(*log)) remove_log_and_record(log->path);
  }
  if (!loaded) return fail(kNoLogs);
  const std::string& log_path = loaded->path;
  const auto& entries = loaded->entries;

  // A rollback log is only a file in a folder: anyone may have written it. An entry is moved back
  // only where each of its paths lies under a mapped local root of the current settings (links
  // resolved); any other stays in the log, so undoing again once the mapping is back completes it.
  auto settings = get_settings();
  if (!settings) return fail("Failed to get settings: " + settings.error());
  LibraryFolders library(collect_path_mappings_raw(*settings));
  PlainFiles plain_files;

  RenameResult result;
  result.rollback_log_path = log_path;
  std::vector<bool> reversed(entries.size(), false);
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (recorded_as_failed(entries[i].other_members)) continue;  // never carried out: nothing to reverse
    const RenameOperation& op = entries[i].record;
    auto undone = inside_library(library, op);
    if (undone) {
      // Moving a plain file back changes no folder's place; anything else (a folder or a link
      // moved, a backup put over what is there) may, so the next entry's paths are asked afresh.
      const bool plain_file = moves_a_file(op) && plain_files.holds(op.new_path);
      undone = undo_file_operation(op);
      if (!plain_file) {
        library.forget_folder_lookups();
        plain_files = {};
      } else if (undone) {
        plain_files.moved(op.new_path, op.original_path);
      }
    }
    if (undone) {
      ++result.operations_applied;
      reversed[i] = true;
    } else {
      ++result.operations_failed;
      result.errors.push_back(undone.error());
    }
  }
  result.success = result.operations_failed == 0;
  // With its files back, the folders the run made go again where they are empty.
  remove_run_folders(log_path, entries, reversed, library);

  // The log is deleted or rewritten only when it is still there with the bytes read: one that
  // is gone stays gone instead of coming back with entries reversed already.
  if (!unchanged_since_read(*loaded)) return result;
  if (result.success) {
    remove_log_and_record(log_path);  // a log that cannot be deleted changes nothing
    return result;
  }
  // The entries left, as written: a generic reading of the same text, needed only here.
  auto document = parse_json_document(loaded->bytes);
  if (!document || !document->is_array() || document->size() != entries.size()) {
    result.errors.push_back("Failed to update rollback log: " +
                            (document ? std::string("unexpected content") : document.error()));
    return result;
  }
  nlohmann::json remaining = nlohmann::json::array();
  for (std::size_t i = 0; i < reversed.size(); ++i) {
    if (!reversed[i]) remaining.push_back((*document)[i]);
  }
  if (auto r = replace_file_contents(log_path, to_pretty_json(remaining), kRollbackLogMode); !r) {
    // The log keeps every entry; the next undo then meets the reversed ones again.
    result.errors.push_back("Failed to update rollback log: " + r.error());
  }
  return result;
}

}  // namespace kestrova
