/*
 * Renders a naming template in three passes: expand_sections expands the keys inside each
 * bracketed section and drops the section when no ASCII letter or digit is left, expand_keys then
 * replaces the keys of the whole result, and doubled "/" and blanks are collapsed once before
 * White_Space is trimmed from both ends. key_at parses a single key and append_key writes its
 * value, padding integers with zeros when a width is given. item_template_values builds the value
 * map shared by media items.
 */
#include "naming/name_template.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/number_text.h"
#include "core/unicode_text.h"

namespace kestrova {
namespace {

// Widths beyond this would only ask for a giant allocation: the value goes in unchanged.
constexpr std::uint64_t kMaxWidth = 65535;

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One key at `at` ("{name}" or "{name:width}", the width in any decimal digits).
struct KeyMatch {
  std::size_t length = 0;
  std::string_view name;
  std::optional<std::string_view> width;
};

// The name needs at least one ASCII letter, digit or "_"; a ":" must be followed by at least one
// decimal digit and then "}". Any other shape yields no key, and the caller copies the "{" as
// text. Example: "{season:02}" at 0 gives name "season", width "02" and length 11.
std::optional<KeyMatch> key_at(std::string_view text, std::size_t at) {
  if (text[at] != '{') return std::nullopt;
  std::size_t i = at + 1;
  while (i < text.size() && is_key_char(text[i])) ++i;
  if (i == at + 1 || i >= text.size()) return std::nullopt;
  KeyMatch m;
  m.name = text.substr(at + 1, i - at - 1);
  if (text[i] == ':') {
    const DigitRun run = decimal_digits_at(text, i + 1, std::numeric_limits<std::size_t>::max());
    if (run.digits == 0) return std::nullopt;
    m.width = text.substr(i + 1, run.bytes);
    i += 1 + run.bytes;
    if (i >= text.size()) return std::nullopt;
  }
  if (text[i] != '}') return std::nullopt;
  m.length = i + 1 - at;
  return m;
}

void append_key(std::string& out, const KeyMatch& key, const TemplateValues& values) {
  auto it = values.find(std::string(key.name));
  // An absent key and an empty value both write nothing.
  if (it == values.end() || it->second.empty()) return;
  const std::string& value = it->second;
  if (!key.width) {
    out += value;
    return;
  }
  std::uint64_t width = 0;
  auto [end, ec] = std::from_chars(key.width->data(), key.width->data() + key.width->size(), width);
  const auto number = parse_int32(value);
  // from_chars reads only ASCII digits, so a width written in another script's digits fails here.
  // That case, a width above kMaxWidth, or a value that is not an int32 all put the value in
  // unpadded.
  if (ec != std::errc() || end != key.width->data() + key.width->size() || width > kMaxWidth || !number) {
    out += value;
    return;
  }
  // Widening to 64 bits keeps the negation of the smallest int32 from overflowing.
  const std::int64_t n = *number;
  const std::string digits = std::to_string(n < 0 ? -n : n);
  const std::size_t sign = n < 0 ? 1 : 0;
  if (sign) out += '-';
  // The minus sign counts toward the width: value "-7" with width 3 gives "-07".
  if (digits.size() + sign < width) out.append(width - digits.size() - sign, '0');
  out += digits;
}

// Replaces every key of the text, left to right; substituted text is not scanned again.
std::string expand_keys(std::string_view text, const TemplateValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t brace = text.find('{', i);
    if (brace == std::string_view::npos) break;
    out.append(text.substr(i, brace - i));
    if (auto key = key_at(text, brace)) {
      append_key(out, *key, values);
      i = brace + key->length;
    } else {
      // A "{" that opens no key is kept, and scanning resumes right after it, so "{{title}" gives
      // "{" followed by the title.
      out += '{';
      i = brace + 1;
    }
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

// The closing bracket of a section opened at `open`: the first "]" after at least one character,
// with no line feed between; npos when there is none.
std::size_t section_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\n') return std::string_view::npos;
    // A "]" directly after the "[" does not close the section: "[]x]" closes at the second "]".
    if (text[i] == ']' && i > open + 1) return i;
  }
  return std::string_view::npos;
}

std::string expand_sections(std::string_view text, const TemplateValues& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('[', i);
    if (open == std::string_view::npos) break;
    const std::size_t close = section_end(text, open);
    if (close == std::string_view::npos) {
      // An unclosed "[" is copied, and the scan restarts just past it, so a later "[" can still
      // open a section: "[a\n[b]" keeps "[a\n" and expands "b".
      out.append(text.substr(i, open + 1 - i));
      i = open + 1;
      continue;
    }
    out.append(text.substr(i, open - i));
    std::string inner = expand_keys(text.substr(open + 1, close - open - 1), values);
    // The brackets are dropped either way. With an empty year, "[ ({year})]" expands to " ()",
    // which has no letter or digit, so nothing is written.
    for (char c : inner) {
      if (is_ascii_alnum(c)) {
        out += inner;
        break;
      }
    }
    i = close + 1;
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

// One pass over non-overlapping occurrences of a doubled character, each kept once.
std::string collapse_pairs(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only pairs are merged in one pass: "a///b" becomes "a//b".
    out += text[i];
    if (text[i] == c && i + 1 < text.size() && text[i + 1] == c) ++i;
  }
  return out;
}

}  // namespace

std::string render_name_template(std::string_view template_text, const TemplateValues& values) {
  const std::string sections = expand_sections(template_text, values);
  const std::string keys = expand_keys(sections, values);
  const std::string cleaned = collapse_pairs(collapse_pairs(keys, '/'), ' ');
  return std::string(trim_white_space(cleaned));
}

TemplateValues item_template_values(const std::string& title, const std::optional<std::int32_t>& year,
                                    const std::optional<std::string>& imdb_id,
                                    const std::optional<std::string>& tmdb_id,
                                    const std::optional<std::string>& tvdb_id) {
  TemplateValues values;
  values["title"] = title;
  values["year"] = year ? std::to_string(*year) : std::string();
  std::string ids;
  // The order is fixed as imdb, tmdb, tvdb. Example: imdb "tt1" and tvdb "9" give ids
  // "imdb:tt1,tvdb:9" and an empty "tmdb".
  for (auto [key, id] : {std::pair{"imdb", &imdb_id}, std::pair{"tmdb", &tmdb_id}, std::pair{"tvdb", &tvdb_id}}) {
    values[key] = id->value_or("");
    if (!*id) continue;
    if (!ids.empty()) ids += ',';
    ids += std::string(key) + ":" + **id;
  }
  values["ids"] = ids;
  return values;
}

}  // namespace kestrova
