/*
 * Reads signed decimal integers of two widths through one template over std::from_chars, which
 * accepts a leading "-" but not "+".
 */
#include "core/number_text.h"

#include <charconv>

namespace kestrova {

namespace {

template <class Int>
std::optional<Int> parse_signed(std::string_view text) {
  // The "+" is stripped because from_chars rejects it. "+-5" must still fail, since from_chars
  // would read the "-5" that remains.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty() || text == "-") return std::nullopt;
  Int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow and any byte left over both fail: "2147483648" gives none for 32 bits, and "12a"
  // gives none for either width.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int32_t> parse_int32(std::string_view text) { return parse_signed<std::int32_t>(text); }
std::optional<std::int64_t> parse_int64(std::string_view text) { return parse_signed<std::int64_t>(text); }

}  // namespace kestrova
