#pragma once
// The system's text for an OS error: its message followed by " (os error N)".
#include <string>
#include <string_view>

#include "core/result.h"

namespace kestrova {

std::string system_error_text(int error_number);

// The text for the calling thread's current errno.
std::string last_system_error_text();

// A path handed to the OS must not hold a NUL byte (it would silently cut the path short).
inline constexpr const char* kNulInPathText = "file name contained an unexpected NUL byte";
Result<void> check_no_nul(std::string_view path);

}  // namespace kestrova
