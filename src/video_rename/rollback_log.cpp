/*
 * Builds the text of rollback logs, writes them and the folder records kept beside them, and lists
 * the logs in a logs folder. Both text forms share one template, so a plan written with every
 * operation done is byte for byte the log of a run whose operations all succeeded. New logs get a
 * free name through create_new_file_whole. A folder record's name comes from its log's path.
 */
#include "video_rename/rollback_log.h"

#include <cerrno>
#include <system_error>

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/path_text.h"
#include "core/safe_files.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWriteFailedPrefix = "Failed to write rollback log: ";

constexpr std::string_view kLogSuffix = ".json";
constexpr std::string_view kFoldersSuffix = ".folders";

// Writes one member at the object's indent, with the value escaped; `last` drops the comma so the
// object stays valid JSON.
void append_member(std::string& out, std::string_view key, std::string_view value, bool last = false) {
  out += "    \"";
  out += key;
  out += "\": ";
  append_json_string(out, value);
  out += last ? "\n" : ",\n";
}

}  // namespace

namespace {

// Written piece by piece in the pretty form, keys in sorted order: a run of 10,000 files would
// otherwise spend more time building a generic document than renaming. `entry(i)` answers the
// operation and its error (null when it was done).
template <class Entry>
std::string log_text(std::size_t count, const Entry& entry) {
  // An empty run is "[]" on one line, the form the journal reader checks for first.
  if (count == 0) return "[]";
  std::string out = "[\n";
  // Only a capacity guess of 512 bytes per entry, to avoid regrowing a large log.
  out.reserve(count * 512);
  for (std::size_t i = 0; i < count; ++i) {
    const auto [op, error] = entry(i);
    out += "  {\n";
    // Members go out in alphabetical order; "error" appears only for a failure, and the order
    // stays sorted.
    if (op->backup_path) {
      append_member(out, "backup_path", *op->backup_path);
    } else {
      out += "    \"backup_path\": null,\n";
    }
    if (error) append_member(out, "error", *error);
    append_member(out, "new_path", op->new_path);
    append_member(out, "operation_id", op->operation_id);
    append_member(out, "operation_type", op->operation_type);
    append_member(out, "original_path", op->original_path);
    append_member(out, "status", error ? "failed" : "success", /*last=*/true);
    // Each object but the last takes a comma, and the closing "]" follows a line feed, so the text
    // ends in "\n]" with no final line feed.
    out += i + 1 < count ? "  },\n" : "  }\n";
  }
  out += "]";
  return out;
}

}  // namespace

std::string rollback_log_text(const std::vector<RollbackEntry>& entries) {
  return log_text(entries.size(), [&](std::size_t i) {
    const RollbackEntry& entry = entries[i];
    // Points into `entries`, which outlives the log_text call that reads it.
    return std::pair(&entry.operation, entry.error ? &*entry.error : nullptr);
  });
}

std::string rollback_log_text_all_done(const std::vector<RenameOperation>& done) {
  // The cast gives the pair the same pointer type as the other caller's, so `if (error)` and
  // `*error` compile; a bare nullptr would not.
  return log_text(done.size(), [&](std::size_t i) { return std::pair(&done[i], static_cast<const std::string*>(nullptr)); });
}

std::string rollback_log_stem(std::int64_t unix_seconds, int attempt) {
  std::string stem = std::string("rollback_").append(std::to_string(unix_seconds));
  // Attempt 1 has no suffix: (100, 1) gives "rollback_100", (100, 3) gives "rollback_100_3".
  if (attempt > 1) stem.append("_").append(std::to_string(attempt));
  return stem;
}

Result<std::string> write_rollback_log(const std::string& logs_folder, std::int64_t unix_seconds,
                                       const std::vector<RollbackEntry>& entries) {
  return write_rollback_log_named(logs_folder, rollback_log_stem(unix_seconds, 1), entries);
}

Result<std::string> write_rollback_log_named(const std::string& logs_folder, const std::string& stem,
                                             const std::vector<RollbackEntry>& entries) {
  // Never seen half-written: a log that cannot be written whole (a full disk) leaves no file that
  // would block the undo of every earlier run.
  auto path = create_new_file_whole(
      logs_folder,
      [&stem](int attempt) {
        // A stem that already carries a suffix gets a second one: "rollback_100_2" then
        // "rollback_100_2_2.json".
        std::string name = stem;
        if (attempt > 1) name.append("_").append(std::to_string(attempt));
        return name.append(kLogSuffix);
      },
      rollback_log_text(entries), kRollbackLogMode);
  if (!path) return fail(kWriteFailedPrefix + path.error().text);
  return std::move(*path);
}

std::string folders_record_path(std::string_view log_path) {
  std::string_view stem = log_path;
  // A path without ".json" keeps its whole name: "x.log" becomes "x.log.folders".
  if (stem.ends_with(kLogSuffix)) stem.remove_suffix(kLogSuffix.size());
  return std::string(stem).append(kFoldersSuffix);
}

Result<void> write_folders_record(std::string_view log_path, const std::vector<std::string>& folders) {
  // No record file at all; read_folders_record then answers an empty list.
  if (folders.empty()) return {};
  const std::string path = folders_record_path(log_path);
  // A record of that name can only be left over from a log deleted by hand: this run's replaces it.
  if (auto r = replace_file_contents(path, to_pretty_json(nlohmann::json(folders)), kRollbackLogMode); !r) {
    return fail(kWriteFailedPrefix + r.error());
  }
  return {};
}

std::vector<std::string> read_folders_record(std::string_view log_path) {
  auto text = read_utf8_file(folders_record_path(log_path));
  // A missing file, bad JSON or a non-array all read as no folders; non-string elements are
  // skipped below.
  if (!text) return {};
  auto document = parse_json_document(*text);
  if (!document || !document->is_array()) return {};
  std::vector<std::string> folders;
  for (const auto& folder : *document) {
    if (folder.is_string()) folders.push_back(folder.get<std::string>());
  }
  return folders;
}

void add_folders_holding(std::unordered_set<std::string>& folders, std::string_view path) {
  // Stops at an empty parent, at a folder already in the set (its ancestors went in with it), or
  // where a folder is its own parent, so a second file in the same folder adds nothing.
  for (std::string folder = parent_folder(path); !folder.empty() && folders.insert(folder).second;) {
    std::string up = parent_folder(folder);
    if (up == folder) break;
    folder = std::move(up);
  }
}

void remove_run_folders_inside(std::vector<std::string> folders, const LibraryFolders& library) {
  std::erase_if(folders, [&](const std::string& folder) {
    const auto placed = library.place(folder, FinalPiece::Kept);
    return !placed.really_inside || lies_under_root(*placed.root, folder, PathRules::Local);
  });
  remove_empty_folders(std::move(folders));
}

std::vector<RollbackLogFile> list_log_files(fs::directory_iterator listing,
                                            const std::function<bool(std::string_view name)>& wanted) {
  std::vector<RollbackLogFile> logs;
  std::error_code ec;
  // The error_code form of increment ends the listing on failure instead of throwing, keeping what
  // was gathered.
  for (; listing != fs::directory_iterator(); listing.increment(ec)) {
    if (ec) break;
    if (!wanted(listing->path().filename().native())) continue;
    std::error_code time_ec;
    auto modified = listing->last_write_time(time_ec);
    // An unreadable time becomes the minimum, so by_modified_time puts that log last.
    logs.push_back({listing->path(), time_ec ? fs::file_time_type::min() : modified});
  }
  return logs;
}

std::vector<RollbackLogFile> list_rollback_logs(fs::directory_iterator listing) {
  return list_log_files(std::move(listing), [](std::string_view name) {
    return name.starts_with("rollback_") && name.ends_with(".json");
  });
}

// A strict greater-than, a valid ordering for sorting.
bool by_modified_time(const RollbackLogFile& a, const RollbackLogFile& b) { return a.modified > b.modified; }

}  // namespace kestrova
