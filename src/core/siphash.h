#pragma once
// SipHash-1-3: one round per 8-byte block, three at the end, with a 128-bit key given as two
// 64-bit halves. Used where a short, stable fingerprint of some bytes must be the same on every
// machine and in every run (the mappings checksum kept in the show-mapping caches).
#include <cstdint>
#include <string_view>

namespace kestrova {

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace kestrova
