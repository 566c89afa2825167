#pragma once
// JSON documents as text: strict reading, and the two written forms (compact for answers,
// pretty for files: two-space indent, no line feed after the last bracket).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kestrova {

inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

bool is_valid_utf8(std::string_view bytes);

// How many UTF-16 code units the text takes (a character beyond U+FFFF takes two); an invalid
// byte counts as one, as its U+FFFD would.
std::size_t utf16_length(std::string_view utf8);

// Appends the UTF-8 form of one code point (the caller has checked it is one).
void append_utf8(std::string& out, std::uint32_t code_point);

// The JSON text with every character above U+007F written as a \uXXXX escape (a surrogate pair
// above U+FFFF): the same document in ASCII alone, which a JavaScript engine reads into its
// narrow strings. A text that is not valid UTF-8 comes back as it is.
std::string ascii_json_text(std::string text);

// Invalid UTF-8 sequences become U+FFFD (how paths become texts).
std::string to_utf8_lossy(std::string_view bytes);

// One whole JSON document. Faults: "<what> at line L column C"; a leading byte-order mark is not
// JSON ("expected value at line 1 column 1"); nesting deeper than 127 fails with
// "recursion limit exceeded". The text must be UTF-8 (checked: "stream did not contain valid
// UTF-8").
Result<nlohmann::json> parse_json_document(std::string_view text);

// A value already written in the compact form, carried to the page's answer as it is: an answer of
// many megabytes is written once, never read back into a tree.
struct JsonText {
  std::string text;
};

// Appends `text` as a JSON string, quotes included, exactly as the two written forms write it
// (for documents written piece by piece, where building a generic value first would cost more
// than the writing).
void append_json_string(std::string& out, std::string_view text);

namespace json {

// What follows the backslash for a byte that JSON does not allow bare in a string ('u': \u00XX),
// 0 for a byte written as it is. The one escape rule of every JSON string this program writes.
inline constexpr std::array<char, 256> kStringEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

// Whether any of eight bytes read from a text needs an escape: a control character, a quotation
// mark, a backslash. It may also answer yes for a byte from 0x80 (callers look byte by byte
// then), never no for one that needs it.
inline bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  return (((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHighs;
}

}  // namespace json

std::string to_compact_json(const nlohmann::json& value);
std::string to_pretty_json(const nlohmann::json& value);
std::string to_compact_json(const nlohmann::ordered_json& value);
std::string to_pretty_json(const nlohmann::ordered_json& value);

}  // namespace kestrova
