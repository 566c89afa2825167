#include <sys/random.h>

#include <cerrno>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "core/system_error.h"
#include "core/uuid.h"
#include "platform/random_bytes.h"

namespace kestrova::platform {

void fill_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "kestrova: no random bytes from the system: %s\n", last_system_error_text().c_str());
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::string random_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  return uuid_v4_text(bytes);
}

}  // namespace kestrova::platform
