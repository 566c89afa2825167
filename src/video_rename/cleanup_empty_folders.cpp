#include "video_rename/cleanup_empty_folders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/file_io.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "logging/error_log.h"
#include "platform/folders.h"
#include "settings/settings.h"
#include "video_rename/file_run_lock.h"
#include "video_rename/library_folders.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr int kFoldersPerStart = 4;

// What happened to one folder of a walk.
enum class Step { Removed, WalkEnds };

// Looks at `folder` and removes it when it is an empty folder inside the library. The folder is
// reached from its mapped local root down, one piece at a time, never following a link below
// the root (a root that is itself a link is followed: that is where the library is), so nothing
// a link inside the library leads to is ever removed, whatever happens to the folders meanwhile.
Step remove_if_empty(const std::string& folder, const std::vector<PathMapping>& mappings, CleanupResult& result) {
  // Whole pieces: "/data/media" holds "/data/media/tv" but not "/data/mediax"; a folder written
  // with ".." may lie anywhere, so no root holds it.
  auto root = match_mapping_root(folder, mappings);
  if (!root) return Step::WalkEnds;
  // The pieces below the root are cut where the root's pieces end, however the root is spelled
  // ("/lib//" cuts "/lib/x../victim" after "lib"). A root that is only a separator would hold
  // the whole disk, and one that is not absolute ("lib") names whatever folder lies there below
  // the process's current one (apply and undo touch nothing under it): neither holds anything
  // to clean.
  auto below = path_below_root(folder, *root, PathRules::Local);
  if (!below || !root->starts_with(kLocalPathSeparator) || normal_path_pieces(*root).empty()) return Step::WalkEnds;
  std::vector<std::string_view> pieces = normal_path_pieces(*below);

  // The folder that holds `folder`, and `folder`'s name in it. A mapped root that has become empty
  // goes too: it is opened from its parent, and as the last piece it is not followed either.
  SystemResult<FileDescriptor> holder = std::unexpected(sys::error_of(ENOENT));
  std::string_view name;
  if (pieces.empty()) {
    name = path_file_name(folder);
    const std::string parent = parent_folder(folder);
    if (name.empty() || parent.empty()) return Step::WalkEnds;
    holder = sys::open_file(parent, O_RDONLY | O_DIRECTORY);
  } else {
    name = pieces.back();
    pieces.pop_back();
    holder = sys::open_file(*root, O_RDONLY | O_DIRECTORY);
    for (std::string_view piece : pieces) {
      if (!holder) break;
      holder = sys::open_at(*holder, piece, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    }
  }
  // Gone, not a folder, or a link on the way: passed over, as a file is.
  if (!holder) return Step::WalkEnds;
  auto opened = sys::open_at(*holder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened) {
    const int number = opened.error().number;
    if (number != ENOENT && number != ENOTDIR && number != ELOOP) {
      result.errors.push_back("Failed to read directory " + folder + ": " + opened.error().text);
    }
    return Step::WalkEnds;
  }
  auto listing = sys::list_folder(std::move(*opened));
  if (!listing) {
    result.errors.push_back("Failed to read directory " + folder + ": " + listing.error().text);
    return Step::WalkEnds;
  }
  if (listing->next_name()) return Step::WalkEnds;
  // Removes only an empty folder: a file that arrived since the listing keeps it.
  if (auto removed = sys::remove_folder_at(*holder, name); !removed) {
    result.errors.push_back("Failed to remove directory " + folder + ": " + removed.error().text);
    return Step::WalkEnds;
  }
  result.removed_directories.push_back(folder);
  return Step::Removed;
}

}  // namespace

CleanupResult remove_emptied_folders(const std::vector<std::string>& original_paths,
                                     std::vector<PathMapping> mappings, std::string_view server_id) {
  CleanupResult result;

  std::vector<fs::path> starts;
  for (const auto& original : original_paths) {
    std::optional<std::string> local;
    if (is_path_mapped(original, mappings, server_id)) local = original;
    else local = map_server_path_to_local(original, mappings, server_id);
    if (!local) {
      result.errors.push_back("Failed to resolve path for empty-folder check: " + original);
      continue;
    }
    // The folder that holds the named file or folder, in the one spelling every check reads
    // ("/lib//a/./f.mkv/" is held by "/lib/a"). A path with ".." lies under no root: passed over.
    auto normal = normal_local_path(*local);
    if (!normal) continue;
    std::string parent = parent_folder(*normal);
    if (parent.empty() || path_file_name(*normal).empty()) continue;  // the root has no parent
    starts.emplace_back(std::move(parent));
  }
  // Piece by piece, so a folder sorts before the folders inside it.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

  for (const auto& start : starts) {
    std::string folder = start.string();
    for (int examined = 0; examined < kFoldersPerStart; ++examined) {
      if (remove_if_empty(folder, mappings, result) != Step::Removed) break;
      std::string parent = parent_folder(folder);
      if (parent.empty() || parent == folder) break;
      folder = std::move(parent);
    }
  }
  return result;
}

Result<CleanupResult> cleanup_empty_folders(const CleanupEmptyFoldersRequest& request) {
  auto settings = get_settings();
  if (!settings) {
    std::string message = "Failed to get settings: " + settings.error();
    append_error_log("ERROR", "cleanup_empty_folders", message, {{"server_id", request.server_id}});
    return fail(std::move(message));
  }
  // One run at a time: never beside an apply or an undo that is moving files into these folders.
  const std::string logs = logs_directory();
  if (auto r = make_folder_tree(logs, 0700); !r) return fail("Failed to create log directory: " + r.error());
  auto lock = lock_file_runs(logs);
  if (!lock) return fail(lock.error());
  return remove_emptied_folders(request.original_paths, collect_path_mappings(*settings, request.server_id),
                                request.server_id);
}

}  // namespace kestrova
