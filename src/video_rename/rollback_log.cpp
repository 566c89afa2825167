#include "video_rename/rollback_log.h"

#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/path_text.h"
#include "core/safe_files.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWriteFailedPrefix = "Failed to write rollback log: ";

nlohmann::json entry_json(const RollbackEntry& entry) {
  const RenameOperation& op = entry.operation;
  // A generic JSON object: its keys come out in sorted order.
  nlohmann::json out = {
      {"backup_path", op.backup_path ? nlohmann::json(*op.backup_path) : nlohmann::json(nullptr)},
      {"new_path", op.new_path},
      {"operation_id", op.operation_id},
      {"operation_type", op.operation_type},
      {"original_path", op.original_path},
      {"status", entry.error ? "failed" : "success"},
  };
  if (entry.error) out["error"] = *entry.error;
  return out;
}

std::string log_file_name(std::int64_t unix_seconds, int attempt) {
  std::string name = "rollback_" + std::to_string(unix_seconds);
  if (attempt > 1) name += "_" + std::to_string(attempt);
  return name + ".json";
}

}  // namespace

std::string rollback_log_text(const std::vector<RollbackEntry>& entries) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& entry : entries) array.push_back(entry_json(entry));
  return to_pretty_json(array);
}

Result<std::string> write_rollback_log(const std::string& logs_folder, std::int64_t unix_seconds,
                                       const std::vector<RollbackEntry>& entries) {
  const std::string text = rollback_log_text(entries);
  for (int attempt = 1;; ++attempt) {
    std::string path = join_path_piece(logs_folder, log_file_name(unix_seconds, attempt));
    auto written = create_new_file(path, text, 0644, /*durable=*/true);
    if (written) return path;
    if (written.error().number != EEXIST) return fail(kWriteFailedPrefix + written.error().text);
  }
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
