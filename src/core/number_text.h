#pragma once
// Numbers read from texts that users and servers write.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrova {

// A signed 32-bit decimal: one optional "+" or "-", then ASCII digits and nothing else ("+7",
// "-7", "007"); none for blanks, a sign alone, other characters or a value out of range.
std::optional<std::int32_t> parse_int32(std::string_view text);

// The same for a signed 64-bit decimal.
std::optional<std::int64_t> parse_int64(std::string_view text);

}  // namespace kestrova
