#include "video_rename/cleanup_empty_folders.h"

#include <algorithm>
#include <filesystem>

#include "core/file_io.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "logging/error_log.h"
#include "platform/folders.h"
#include "settings/settings.h"
#include "video_rename/file_run_lock.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr int kFoldersPerStart = 4;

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
    // The folder that holds the named file or folder: a trailing separator names the same one.
    std::string parent = parent_folder(*local);
    if (parent.empty() || path_file_name(*local).empty()) continue;  // the root has no parent
    starts.emplace_back(std::move(parent));
  }
  // Piece by piece, so a folder sorts before the folders inside it.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

  for (const auto& start : starts) {
    fs::path folder = start;
    for (int examined = 0; examined < kFoldersPerStart; ++examined) {
      const std::string text = folder.string();
      // A NUL byte would cut the path short and name another folder (the layer refuses it). Links
      // are not followed: a link is not a folder of the collection and is never removed.
      auto info = sys::link_status(text);
      if (!info || !S_ISDIR(info->st_mode)) break;
      // Whole pieces: "/data/media" holds "/data/media/tv" but not "/data/mediax"; a folder
      // written with ".." may lie anywhere, so no root holds it.
      if (std::none_of(mappings.begin(), mappings.end(), [&](const PathMapping& m) {
            return lies_under_root(text, m.local_root, PathRules::Local);
          })) {
        break;
      }
      auto listing = sys::list_folder(text);
      if (!listing) {
        result.errors.push_back("Failed to read directory " + text + ": " + listing.error().text);
        break;
      }
      if (listing->next_name()) break;
      // rmdir removes only an empty folder: a file that arrived since the listing keeps it.
      if (auto removed = sys::remove_folder(text); !removed) {
        result.errors.push_back("Failed to remove directory " + text + ": " + removed.error().text);
        break;
      }
      result.removed_directories.push_back(text);
      std::string parent = parent_folder(text);
      if (parent.empty() || parent == text) break;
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
