#include "video_rename/apply_renames.h"

#include "core/system_error.h"
#include "logging/error_log.h"
#include "path_map/path_mappings.h"
#include "settings/settings.h"
#include "video_rename/apply_run.h"
#include "video_rename/file_operations.h"
#include "video_rename/library_folders.h"

namespace kestrova {

Result<RenameResult> apply_renames(const ApplyRenamesRequest& request, const WallClock& clock) {
  auto settings = get_settings();
  if (!settings) return fail("Failed to get settings: " + settings.error());
  // Mappings of every server; the mapping step itself takes only those of the request's server.
  const std::vector<PathMapping> mappings = collect_path_mappings_raw(*settings);

  // Every path maps under a local root of the server as written; links resolved, it must lie
  // there too.
  const LibraryFolders library(collect_path_mappings(*settings, request.server_id));

  std::vector<RenameOperation> resolved;
  resolved.reserve(request.operations.size());
  for (const auto& op : request.operations) {
    auto unresolved = [&](std::string what, const std::string& path, const std::string* root = nullptr) {
      std::string message = "Failed to resolve " + what + " path: " + path;
      if (root) message += ": " + outside_library_folder(*root);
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
    RenameOperation local{op.operation_type, std::move(*original), std::move(*destination), std::move(backup),
                          op.operation_id};
    const std::pair<const std::string*, const std::string*> paths[] = {
        {&local.original_path, &op.original_path}, {&local.new_path, &op.new_path},
        {local.backup_path ? &*local.backup_path : nullptr, op.backup_path ? &*op.backup_path : nullptr}};
    const char* const names[] = {"original", "new", "backup"};
    for (std::size_t i = 0; i < 3; ++i) {
      if (!paths[i].first) continue;
      auto placed = library.place(*paths[i].first, final_piece_of(local));
      if (!placed.really_inside) return unresolved(names[i], *paths[i].second, placed.root ? &*placed.root : nullptr);
    }
    resolved.push_back(std::move(local));
  }
  return run_resolved_operations(
      std::move(resolved), [](const RenameOperation& op, OperationFolders&) { return execute_file_operation(op); },
      clock);
}

}  // namespace kestrova
