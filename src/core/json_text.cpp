#include "core/json_text.h"

#include <cstring>

#include "core/json_source.h"

namespace kestrova {
namespace {

// The valid UTF-8 sequence at the start of `s`: its length (0 when it is not one) and code point.
struct Utf8Sequence {
  std::size_t length;
  std::uint32_t code_point;
};
Utf8Sequence utf8_sequence(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return {1, c};
  std::size_t n;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return {0, 0};
  }
  if (s.size() < n) return {0, 0};
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return {0, 0};
  if (cp >= 0xD800 && cp <= 0xDFFF) return {0, 0};
  return {n, cp};
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s) { return utf8_sequence(s).length; }

// Appends the JSON escape of one UTF-16 unit: "\u" and four lower-case hex digits.
void append_unicode_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// How many bytes at the start of `s` are ASCII, eight at a time: most of any text is.
std::size_t ascii_prefix(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// How many bytes at the start of `s` are valid UTF-8.
std::size_t valid_utf8_prefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    i += ascii_prefix(s.substr(i));
    if (i == s.size()) break;
    std::size_t n = utf8_sequence_length(s.substr(i));
    if (n == 0) break;
    i += n;
  }
  return i;
}

}  // namespace

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  while (!utf8.empty()) {
    std::size_t n = utf8_sequence_length(utf8);
    units += n == 4 ? 2 : 1;
    utf8.remove_prefix(n == 0 ? 1 : n);
  }
  return units;
}

std::string ascii_json_text(std::string text) {
  std::size_t at = ascii_prefix(text);
  if (at == text.size() || !is_valid_utf8(std::string_view(text).substr(at))) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::string_view rest(text);
  while (!rest.empty()) {
    std::size_t ascii = ascii_prefix(rest);
    out.append(rest.substr(0, ascii));
    rest.remove_prefix(ascii);
    if (rest.empty()) break;
    auto [length, cp] = utf8_sequence(rest);
    if (cp < 0x10000) {
      append_unicode_escape(out, cp);
    } else {
      append_unicode_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_unicode_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    rest.remove_prefix(length);
  }
  return out;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t valid = valid_utf8_prefix(bytes);
    out.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (!bytes.empty()) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    }
  }
  return out;
}

Result<nlohmann::json> parse_json_document(std::string_view text) {
  if (!is_valid_utf8(text)) return fail(kInvalidUtf8Text);
  json::TextSource source(text);
  auto value = source.take_value();
  if (!value) return value;
  if (auto r = source.finish(); !r) return fail(r.error());
  return value;
}

namespace {

// Both document kinds, compact (indent -1) or pretty (two spaces); bad UTF-8 in a text is
// written as U+FFFD rather than thrown on.
template <class Json>
std::string written(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::size_t start = out.size();
  out += '"';
  std::size_t plain = 0;  // start of the run of bytes that go out as they are
  for (std::size_t i = 0; i < text.size();) {
    // Eight plain ASCII bytes at a time; anything else is looked at byte by byte.
    if (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & kHighs) == 0 && !json::word_needs_escape(word)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(text.substr(i));
      if (n == 0) {
        // Invalid UTF-8 is rare: the generic writer's U+FFFD replacement says it in its own way.
        out.resize(start);
        out += written(nlohmann::json(std::string(text)), -1);
        return;
      }
      i += n;
      continue;
    }
    const char escape = json::kStringEscapes[c];
    if (escape == 0) {
      ++i;
      continue;
    }
    out.append(text.substr(plain, i - plain));
    plain = ++i;
    if (escape == 'u') {
      append_unicode_escape(out, c);
    } else {
      out += '\\';
      out += escape;
    }
  }
  out.append(text.substr(plain));
  out += '"';
}

std::string to_compact_json(const nlohmann::json& value) { return written(value, -1); }
std::string to_pretty_json(const nlohmann::json& value) { return written(value, 2); }
std::string to_compact_json(const nlohmann::ordered_json& value) { return written(value, -1); }
std::string to_pretty_json(const nlohmann::ordered_json& value) { return written(value, 2); }

}  // namespace kestrova
