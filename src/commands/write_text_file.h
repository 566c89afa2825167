#pragma once
#include <string_view>

#include "core/result.h"

namespace kestrova {

// Writes `contents` to `path` as given: creates the file or cuts an existing one to nothing;
// makes no folder, keeps no backup. What was written before a failure stays.
Result<void> write_text_file(std::string_view path, std::string_view contents);

}  // namespace kestrova
