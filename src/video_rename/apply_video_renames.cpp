#include "video_rename/apply_video_renames.h"

#include "core/path_text.h"
#include "core/system_error.h"
#include "logging/error_log.h"
#include "settings/settings.h"
#include "video_rename/apply_run.h"
#include "video_rename/file_operations.h"
#include "video_rename/library_folders.h"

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
  LibraryFolders library{mappings};

  // Local already, or mapped from the server's form.
  std::optional<std::string> local_or_mapped(const std::string& path) const {
    if (is_path_mapped(path, mappings, server_id)) return path;
    return map_server_path_to_local(path, mappings, server_id);
  }

  // Every file the run moves, creates or backs up lies under a mapped local root of the server,
  // also with its links resolved: a destination or backup anywhere else (an absolute path, or a
  // link inside the library that leads out of it) fails before any file is touched.
  Result<void> inside_library(const std::string& resolved, const std::string& sent, const std::string& what,
                              const RenameOperation& op) const {
    auto placed = library.place(resolved, final_piece_of(op));
    if (placed.really_inside) return {};
    std::string message = "Failed to resolve " + what + " path: " + sent;
    if (placed.root) message += ": " + outside_library_folder(*placed.root);
    if (what == "original") return fail(std::move(message));  // as every source that does not resolve: not logged
    return logged_failure(std::move(message), {{"operation_id", op.operation_id}});
  }

  Result<RenameOperation> resolve(const RenameOperation& op) const {
    RenameOperation out{op.operation_type, {}, {}, std::nullopt, op.operation_id};
    // A NUL byte would cut the path short where the system reads it, naming another file: a path
    // that holds one once resolved (as sent, or from a local root of the settings file) resolves
    // to nothing, whatever form it has.
    auto source = !check_no_nul(op.original_path) ? std::nullopt : local_or_mapped(op.original_path);
    if (!source || !check_no_nul(*source)) return fail("Failed to resolve original path: " + op.original_path);
    out.original_path = std::move(*source);
    if (auto r = inside_library(out.original_path, op.original_path, "original", op); !r) return fail(r.error());

    auto new_path_failure = [&] {
      return logged_failure("Failed to resolve new path: " + op.new_path, {{"operation_id", op.operation_id}});
    };
    if (!check_no_nul(op.new_path)) return new_path_failure();
    const bool relative = !op.new_path.starts_with('/');
    // A relative destination must stay inside the folder it is placed under: a title from the
    // server must not walk out of its library with "..".
    if (relative && has_parent_piece(op.new_path, PathRules::Windows, /*dot_too=*/true)) return new_path_failure();
    if (auto destination = local_or_mapped(op.new_path)) {
      out.new_path = std::move(*destination);
    } else if (!relative) {
      return new_path_failure();  // an absolute path under no mapped root
    } else {
      auto root = match_mapping_root(out.original_path, mappings);
      if (!root) return new_path_failure();
      out.new_path = join_path_piece(*root, op.new_path);
    }
    if (!check_no_nul(out.new_path)) return new_path_failure();
    if (auto r = inside_library(out.new_path, op.new_path, "new", op); !r) return fail(r.error());

    if (op.backup_path) {
      auto backup = check_no_nul(*op.backup_path) ? local_or_mapped(*op.backup_path) : std::nullopt;
      if (!backup || !check_no_nul(*backup)) {
        return logged_failure("Failed to resolve backup path: " + *op.backup_path, {{"operation_id", op.operation_id}});
      }
      out.backup_path = std::move(*backup);
      if (auto r = inside_library(*out.backup_path, *op.backup_path, "backup", op); !r) return fail(r.error());
    }
    return out;
  }
};

// Subtitle operations carry ids beginning with "subtitle_"; every other one is a video's.
Result<void> execute_by_id(const RenameOperation& op, OperationFolders& folders) {
  return op.operation_id.starts_with("subtitle_") ? execute_file_operation(op)
                                                  : execute_rename_operation(op, &folders.made, folders.before_making);
}

}  // namespace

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
