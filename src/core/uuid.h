#pragma once
// Version-4 UUIDs in their 36-character lower-case hyphenated form (8-4-4-4-12). A fresh one
// comes from platform/random_bytes.h, which owns the random source.
#include <array>
#include <cstdint>
#include <string>

namespace kestrova {

// 16 random bytes with the version (4) and variant (10xx) bits set, as text.
std::string uuid_v4_text(std::array<std::uint8_t, 16> random);

// True for exactly the form uuid_v4_text writes.
bool is_uuid_v4_text(std::string_view text);

}  // namespace kestrova
