#include "video_rename/apply_video_renames.h"

#include "core/path_text.h"
#include "core/system_error.h"
#include "logging/error_log.h"
#include "settings/settings.h"
#include "video_rename/apply_run.h"
#include "video_rename/file_operations.h"

namespace kestrova {
namespace {

constexpr const char* kComponent = "apply_video_renames";

std::unexpected<std::string> logged_failure(std::string message, nlohmann::json context) {
  append_error_log("ERROR", kComponent, message, std::move(context));
  return fail(std::move(message));
}

struct Resolver {
  const std::vector<PathMapping>& mappings;
  const std::string& server_id;

  // Local already, or mapped from the server's form.
  std::optional<std::string> local_or_mapped(const std::string& path) const {
    if (is_path_mapped(path, mappings, server_id)) return path;
    return map_server_path_to_local(path, mappings, server_id);
  }

  Result<RenameOperation> resolve(const RenameOperation& op) const {
    RenameOperation out{op.operation_type, {}, {}, std::nullopt, op.operation_id};
    // A NUL byte would cut the path short where the system reads it, naming another file: a path
    // that holds one once resolved (as sent, or from a local root of the settings file) resolves
    // to nothing, whatever form it has.
    auto source = !check_no_nul(op.original_path) ? std::nullopt : local_or_mapped(op.original_path);
    if (!source || !check_no_nul(*source)) return fail("Failed to resolve original path: " + op.original_path);
    out.original_path = std::move(*source);

    auto new_path_failure = [&] {
      return logged_failure("Failed to resolve new path: " + op.new_path, {{"operation_id", op.operation_id}});
    };
    if (!check_no_nul(op.new_path)) return new_path_failure();
    const bool relative = !op.new_path.starts_with('/');
    // A relative destination must stay inside the folder it is placed under: a title from the
    // server must not walk out of its library with "..".
    if (relative && has_parent_piece(op.new_path, /*dot_too=*/true)) return new_path_failure();
    if (auto destination = local_or_mapped(op.new_path)) {
      out.new_path = std::move(*destination);
    } else {
      auto root = match_mapping_root(out.original_path, mappings);
      if (!root) return new_path_failure();
      out.new_path = relative ? join_path_piece(*root, op.new_path) : op.new_path;
    }
    if (!check_no_nul(out.new_path)) return new_path_failure();

    if (op.backup_path) {
      auto backup = map_server_path_to_local(*op.backup_path, mappings, server_id);
      out.backup_path = backup ? std::move(*backup) : *op.backup_path;
      if (!check_no_nul(*out.backup_path)) {
        return logged_failure("Failed to resolve backup path: " + *op.backup_path, {{"operation_id", op.operation_id}});
      }
    }
    return out;
  }
};

// Subtitle operations carry ids beginning with "subtitle_"; every other one is a video's.
Result<void> execute_by_id(const RenameOperation& op, std::vector<std::string>& made_folders) {
  return op.operation_id.starts_with("subtitle_") ? execute_file_operation(op) : execute_rename_operation(op, &made_folders);
}

}  // namespace

std::optional<std::string> match_mapping_root(std::string_view local_path, const std::vector<PathMapping>& mappings) {
  const std::string* best = nullptr;
  for (const auto& mapping : mappings) {
    const std::string& root = mapping.local_root;
    if (best && root.size() <= best->size()) continue;
    // The destination is built from the root as written, so the source must lie under it as
    // written too.
    if (lies_under_root(local_path, root, PathRules::Local)) best = &root;
  }
  if (!best) return std::nullopt;
  return *best;
}

Result<RenameResult> apply_video_renames(const ApplyRenamesRequest& request, const WallClock& clock) {
  auto settings = get_settings();
  if (!settings) return logged_failure("Failed to get settings: " + settings.error(), {{"server_id", request.server_id}});
  const std::vector<PathMapping> mappings = collect_path_mappings(*settings, request.server_id);

  // Every path first: a request that cannot be resolved whole changes nothing.
  const Resolver resolver{mappings, request.server_id};
  std::vector<RenameOperation> resolved;
  resolved.reserve(request.operations.size());
  for (const auto& op : request.operations) {
    auto r = resolver.resolve(op);
    if (!r) return fail(r.error());
    resolved.push_back(std::move(*r));
  }

  return run_resolved_operations(std::move(resolved), execute_by_id, clock);
}

}  // namespace kestrova
