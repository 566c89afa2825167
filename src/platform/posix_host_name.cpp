// The host name from gethostname.
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "core/json_text.h"
#include "core/system_error.h"
#include "platform/host_name.h"

namespace kestrova {

Result<std::string> computer_host_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // The buffer is zeroed and gethostname gets one byte less than its size, so the last byte stays
  // zero even when the name is cut short.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return fail("failed to read the host name: " + last_system_error_text());
  std::string name(buffer, strnlen(buffer, sizeof buffer));
  if (name.empty()) return fail("failed to read the host name: it is empty");
  if (!is_valid_utf8(name)) return fail("failed to read the host name: it is not valid UTF-8");
  return name;
}

}  // namespace kestrova
