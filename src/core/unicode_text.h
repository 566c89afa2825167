#pragma once
// Unicode work on UTF-8 texts, done by ICU: composed form, full case mapping, White_Space
// trimming and decimal digits. Invalid sequences are read as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

// Normalization Form C.
std::string to_nfc(std::string_view text);

// Full case mapping (language-neutral): one character may become several ("ß" gives "SS").
std::string to_upper_full(std::string_view text);
std::string to_lower_full(std::string_view text);
// Only the ASCII capitals become small letters; every other byte stays (addresses, content types).
std::string to_lower_ascii(std::string_view text);

// The text without characters of the White_Space property at either end (U+00A0 and U+3000
// count).
std::string_view trim_white_space(std::string_view text);

// The first character of the text (its UTF-8 bytes), or "" for an empty text.
std::string_view first_character(std::string_view text);

// Length in bytes of the run of Unicode decimal digits (general category Nd) that starts at
// `at`, counting at most `max_digits` characters; `ascii` tells whether all were ASCII 0-9.
struct DigitRun {
  std::size_t bytes = 0;
  std::size_t digits = 0;
  bool ascii = true;
};
DigitRun decimal_digits_at(std::string_view text, std::size_t at, std::size_t max_digits);

}  // namespace kestrova
