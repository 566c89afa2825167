#include "core/system_error.h"

#include <cerrno>
#include <cstring>

namespace kestrova {

std::string system_error_text(int error_number) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not live in buf.
  const char* message = strerror_r(error_number, buf, sizeof buf);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string last_system_error_text() { return system_error_text(errno); }

Result<void> check_no_nul(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(kNulInPathText);
  return {};
}

}  // namespace kestrova
