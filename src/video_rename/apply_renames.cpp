#include "video_rename/apply_renames.h"

#include "core/system_error.h"
#include "logging/error_log.h"
#include "path_map/path_mappings.h"
#include "settings/settings.h"
#include "video_rename/apply_run.h"
#include "video_rename/file_operations.h"

namespace kestrova {

Result<RenameResult> apply_renames(const ApplyRenamesRequest& request, const WallClock& clock) {
  auto settings = get_settings();
  if (!settings) return fail("Failed to get settings: " + settings.error());
  // Mappings of every server; the mapping step itself takes only those of the request's server.
  const std::vector<PathMapping> mappings = collect_path_mappings_raw(*settings);

  std::vector<RenameOperation> resolved;
  resolved.reserve(request.operations.size());
  for (const auto& op : request.operations) {
    auto unresolved = [&](std::string what, const std::string& path) {
      std::string message = "Failed to resolve " + what + " path: " + path;
      append_error_log("ERROR", "apply_renames", message, {{"operation_id", op.operation_id}});
      return fail(std::move(message));
    };
    // A local root of the settings file with a NUL byte would cut a mapped path short: such a
    // path resolves to nothing.
    auto original = map_server_path_to_local(op.original_path, mappings, request.server_id);
    if (!original || !check_no_nul(*original)) return unresolved("original", op.original_path);
    auto destination = map_server_path_to_local(op.new_path, mappings, request.server_id);
    if (!destination || !check_no_nul(*destination)) return unresolved("new", op.new_path);
    // A backup outside every mapped folder would put a copy of the user's file somewhere no
    // mapping vouches for: refuse the run instead of using the path as sent.
    std::optional<std::string> backup;
    if (op.backup_path) {
      backup = map_server_path_to_local(*op.backup_path, mappings, request.server_id);
      if (!backup || !check_no_nul(*backup)) return unresolved("backup", *op.backup_path);
    }
    resolved.push_back(
        RenameOperation{op.operation_type, std::move(*original), std::move(*destination), std::move(backup), op.operation_id});
  }
  return run_resolved_operations(
      std::move(resolved), [](const RenameOperation& op, std::vector<std::string>&) { return execute_file_operation(op); },
      clock);
}

}  // namespace kestrova
