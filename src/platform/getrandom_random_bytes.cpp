/*
 * Fills buffers from the kernel's getrandom and turns each 16-byte block into the text of a
 * version 4 UUID. A batch of ids draws all of its bytes in a single fill.
 */
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/system_error.h"
#include "core/uuid.h"
#include "platform/random_bytes.h"

namespace kestrova::platform {

void fill_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupted call (EINTR) is retried. The function cannot report a failure, so any other
    // error ends the process.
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

std::vector<std::string> random_uuids_v4(std::size_t count) {
  // Needs count × 16 bytes. A count of zero gives an empty buffer, no fill and an empty list.
  std::vector<std::uint8_t> bytes(count * 16);
  fill_random_bytes(bytes);
  std::vector<std::string> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, 16> one{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * 16), 16, one.begin());
    ids.push_back(uuid_v4_text(one));
  }
  return ids;
}

}  // namespace kestrova::platform
