#pragma once
// The subtitle rename preview: for local video files, the subtitle renames (and conversions to
// UTF-8) that a rename run would make. Only reads: lists folders and, for conversions, the first
// bytes of subtitle files.
#include "core/result.h"
#include "rename_records/rename_records.h"

namespace kestrova {

// `scope` holds local video paths, taken as they are. Fails only with "Missing general
// settings", "Missing movie settings" or "Missing TV settings".
Result<PreviewResult> preview_renames(const PreviewRenamesRequest& request);

}  // namespace kestrova
