#include "video_rename/rollback_log.h"

#include <cerrno>
#include <system_error>

#include "core/json_text.h"
#include "core/path_text.h"
#include "core/safe_files.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWriteFailedPrefix = "Failed to write rollback log: ";

std::string log_file_name(std::int64_t unix_seconds, int attempt) {
  std::string name = std::string("rollback_").append(std::to_string(unix_seconds));
  if (attempt > 1) name.append("_").append(std::to_string(attempt));
  return name.append(".json");
}

void append_member(std::string& out, std::string_view key, std::string_view value, bool last = false) {
  out += "    \"";
  out += key;
  out += "\": ";
  append_json_string(out, value);
  out += last ? "\n" : ",\n";
}

}  // namespace

std::string rollback_log_text(const std::vector<RollbackEntry>& entries) {
  if (entries.empty()) return "[]";
  // Written piece by piece in the pretty form, keys in sorted order: a run of 10,000 files would
  // otherwise spend more time building a generic document than renaming.
  std::string out = "[\n";
  out.reserve(entries.size() * 512);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RollbackEntry& entry = entries[i];
    const RenameOperation& op = entry.operation;
    out += "  {\n";
    if (op.backup_path) {
      append_member(out, "backup_path", *op.backup_path);
    } else {
      out += "    \"backup_path\": null,\n";
    }
    if (entry.error) append_member(out, "error", *entry.error);
    append_member(out, "new_path", op.new_path);
    append_member(out, "operation_id", op.operation_id);
    append_member(out, "operation_type", op.operation_type);
    append_member(out, "original_path", op.original_path);
    append_member(out, "status", entry.error ? "failed" : "success", /*last=*/true);
    out += i + 1 < entries.size() ? "  },\n" : "  }\n";
  }
  out += "]";
  return out;
}

Result<std::string> write_rollback_log(const std::string& logs_folder, std::int64_t unix_seconds,
                                       const std::vector<RollbackEntry>& entries) {
  // Never seen half-written: a log that cannot be written whole (a full disk) leaves no file that
  // would block the undo of every earlier run.
  auto path = create_new_file_whole(
      logs_folder, [unix_seconds](int attempt) { return log_file_name(unix_seconds, attempt); },
      rollback_log_text(entries), kRollbackLogMode);
  if (!path) return fail(kWriteFailedPrefix + path.error().text);
  return std::move(*path);
}

std::vector<RollbackLogFile> list_log_files(fs::directory_iterator listing,
                                            const std::function<bool(std::string_view name)>& wanted) {
  std::vector<RollbackLogFile> logs;
  std::error_code ec;
  for (; listing != fs::directory_iterator(); listing.increment(ec)) {
    if (ec) break;
    if (!wanted(listing->path().filename().native())) continue;
    std::error_code time_ec;
    auto modified = listing->last_write_time(time_ec);
    logs.push_back({listing->path(), time_ec ? fs::file_time_type::min() : modified});
  }
  return logs;
}

std::vector<RollbackLogFile> list_rollback_logs(fs::directory_iterator listing) {
  return list_log_files(std::move(listing), [](std::string_view name) {
    return name.starts_with("rollback_") && name.ends_with(".json");
  });
}

bool by_modified_time(const RollbackLogFile& a, const RollbackLogFile& b) { return a.modified > b.modified; }

}  // namespace kestrova
