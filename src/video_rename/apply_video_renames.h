#pragma once
// Applying the video renames the user selected on the preview screen: every path is resolved to
// a local one before any file is touched, then the operations run in request order (a failure is
// recorded and the run goes on), and the run's rollback log goes into the logs folder. Every path
// of every operation lies under a mapped local root of the server, links resolved, or nothing runs.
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

}  // namespace kestrova
