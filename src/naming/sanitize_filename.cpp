#include "naming/sanitize_filename.h"

#include <array>
#include <optional>

#include "core/unicode_text.h"

namespace kestrova {
namespace {

// What one policy does to a character: keep it, delete it, or put another in its place.
struct CharRule {
  bool keep = true;
  char replacement = 0;  // 0: delete
};

CharRule rule(std::string_view policy, std::initializer_list<std::pair<std::string_view, char>> accepted) {
  if (policy == "remove") return CharRule{false, 0};
  for (const auto& [value, replacement] : accepted) {
    if (policy == value) return CharRule{false, replacement};
  }
  return CharRule{};
}

constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool is_device_name(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (c != '.') key += c;
  }
  // A device name has at most four characters of at most four bytes each.
  if (key.size() > 16) return false;
  const std::string upper = to_upper_full(key);
  for (std::string_view device : kDeviceNames) {
    if (upper == device) return true;
  }
  return false;
}

}  // namespace

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7F) continue;
    // C1 controls, U+0080 to U+009F: C2 80 to C2 9F.
    const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    if (u == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      ++i;
      continue;
    }
    // The Arabic letter mark U+061C (D8 9C), a bidirectional control like U+200F.
    if (u == 0xD8 && next(1) == 0x9C) {
      ++i;
      continue;
    }
    // Bidirectional controls U+200E, U+200F (E2 80 8E/8F), U+202A to U+202E (E2 80 AA to AE) and
    // U+2066 to U+2069 (E2 81 A6 to A9); the line and paragraph separators U+2028, U+2029 (E2 80
    // A8/A9), which break a line as a line feed does.
    if (u == 0xE2) {
      const unsigned char b = next(1), c = next(2);
      if ((b == 0x80 && (c == 0x8E || c == 0x8F || (c >= 0xA8 && c <= 0xAE))) || (b == 0x81 && c >= 0xA6 && c <= 0xA9)) {
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string sanitize_filename(std::string_view name, const CharacterReplacement& policy) {
  std::array<CharRule, 128> rules{};
  const CharRule colon = rule(policy.separators, {{"_", '_'}, {"-", '-'}});
  rules[':'] = colon;
  rules['"'] = rule(policy.quotes, {{"`", '`'}, {"'", '\''}});
  const CharRule wildcard = rule(policy.wildcards, {{"-", '-'}});
  rules['*'] = wildcard;
  rules['?'] = wildcard;
  const bool brackets_remove = policy.brackets == "remove";
  if (brackets_remove || policy.brackets == "()" || policy.brackets == "[]") {
    const bool round = policy.brackets == "()";
    rules['<'] = CharRule{false, brackets_remove ? '\0' : (round ? '(' : '[')};
    rules['>'] = CharRule{false, brackets_remove ? '\0' : (round ? ')' : ']')};
  }
  const CharRule general = rule(policy.general, {{"_", '_'}, {"-", '-'}});
  rules['\\'] = general;
  rules['/'] = general;
  rules['|'] = general;

  std::string replaced;
  replaced.reserve(name.size());
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 128 || rules[u].keep) {
      replaced += c;
    } else if (rules[u].replacement != 0) {
      replaced += rules[u].replacement;
    }
  }

  std::string out = strip_control_chars(replaced);
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  if (is_device_name(out)) out += "_file";
  return out;
}

}  // namespace kestrova
