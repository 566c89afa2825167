#pragma once
// The operating system's random-byte source (client identifiers, operation ids).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrova::platform {

// Fills `bytes` from the system's cryptographic source. Waits for the source to be seeded; a
// machine without one cannot make identifiers that must not be guessed, so that stops the program.
void fill_random_bytes(std::span<std::uint8_t> bytes);

// A fresh version-4 UUID from that source.
std::string random_uuid_v4();

// `count` fresh version-4 UUIDs, their random bytes drawn from the source at once (one system call
// for the many ids a preview gives, where one each would cost more than the preview's own work).
std::vector<std::string> random_uuids_v4(std::size_t count);

}  // namespace kestrova::platform
