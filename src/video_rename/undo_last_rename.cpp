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
#include "video_rename/file_run_lock.h"
#include "video_rename/rollback_log.h"

namespace kestrova {
namespace {

constexpr const char* kNoLogs = "No rollback logs found";

bool recorded_as_failed(const nlohmann::json& entry) {
  if (!entry.is_object()) return false;
  auto status = entry.find("status");
  return status != entry.end() && status->is_string() && status->get_ref<const std::string&>() == "failed";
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
  // One reading gives the entries and, beside each, the members the operation does not name
  // (its "status" among them).
  auto entries = json::read_from_text<std::vector<json::WithOtherMembers<RenameOperation>>>(*bytes);
  if (!entries) return fail("Failed to parse rollback log: " + entries.error());

  RenameResult result;
  result.rollback_log_path = log_path;
  std::vector<bool> reversed(entries->size(), false);
  for (std::size_t i = entries->size(); i-- > 0;) {
    if (recorded_as_failed((*entries)[i].other_members)) continue;  // never carried out: nothing to reverse
    auto undone = undo_file_operation((*entries)[i].record);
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
  // The entries left, as written: a generic reading of the same text, needed only here.
  auto document = parse_json_document(*bytes);
  if (!document || !document->is_array() || document->size() != entries->size()) {
    result.errors.push_back("Failed to update rollback log: " +
                            (document ? std::string("unexpected content") : document.error()));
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
