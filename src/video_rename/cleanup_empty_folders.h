#pragma once
// Removal of the folders an apply run left empty: from the folder that held each moved file
// upward, at most four folders per start, only inside the server's mapped local folders, and
// only ever an empty folder.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "path_map/path_mappings.h"
#include "rename_records/rename_records.h"

namespace kestrova {

// Holds the file-run lock (file_run_lock.h) while it walks, so it makes the logs folder when it is
// missing ("Failed to create log directory: …" when it cannot).
Result<CleanupResult> cleanup_empty_folders(const CleanupEmptyFoldersRequest& request);

// The same walk over already-read mappings (the settings document is not read).
CleanupResult remove_emptied_folders(const std::vector<std::string>& original_paths,
                                     std::vector<PathMapping> mappings, std::string_view server_id);

}  // namespace kestrova
