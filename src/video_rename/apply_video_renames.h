#pragma once
// Applying the video renames the user selected on the preview screen: every path is resolved to
// a local one before any file is touched, then the operations run in request order (a failure is
// recorded and the run goes on), and the run's rollback log goes into the logs folder.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "path_map/path_mappings.h"
#include "rename_records/rename_records.h"

namespace kestrova {

// `clock` names the rollback log (its Unix seconds).
Result<RenameResult> apply_video_renames(const ApplyRenamesRequest& request,
                                         const WallClock& clock = system_wall_clock());

// The longest `local_root` of the mappings under which `local_path` lies (`lies_under_root`, local
// rules: letter case counts); the first of equally long ones. An empty root never wins.
std::optional<std::string> match_mapping_root(std::string_view local_path, const std::vector<PathMapping>& mappings);

}  // namespace kestrova
