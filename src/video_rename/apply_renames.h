#pragma once
// The subtitle side's apply batch: every path of every operation is a server path, mapped to a
// local one through the stored path mappings before any file is touched; each operation then goes
// to the subtitle executor.
#include "core/clock.h"
#include "core/result.h"
#include "rename_records/rename_records.h"

namespace kestrova {

Result<RenameResult> apply_renames(const ApplyRenamesRequest& request, const WallClock& clock = system_wall_clock());

}  // namespace kestrova
