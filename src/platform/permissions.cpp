/*
 * Decides whether the page may call a shell operation. check_shell_operation matches the window
 * label against the capability's window pattern, then requires the exact name in its operation
 * set, and for shell:opener.open_url also needs a string "url" argument that matches at least one
 * URL pattern. Every refusal gets the same text from not_allowed_text, so the page cannot tell
 * which check failed.
 */
#include "platform/permissions.h"

namespace kestrova::platform {

bool is_shell_operation(std::string_view name) { return name.starts_with(kShellPrefix); }

bool matches_pattern(std::string_view pattern, std::string_view text) {
  // Greedy-with-backtrack glob over '*' only; patterns here are short.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // On a mismatch, p goes back just past the last '*' and that star takes one more text
    // character; e.g. "a*c" against "abxc": 'a' matches, the star marks t=1, 'c' fails on 'b' and
    // then on 'x', and finally matches the last character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Here the text is used up and only stars may be left, so "abc*" matches "abc", while an empty
  // pattern matches only empty text.
  return p == pattern.size();
}

std::string not_allowed_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

std::optional<std::string> check_shell_operation(const Capability& capability, std::string_view window_label,
                                                 std::string_view name, const nlohmann::json& arguments) {
  if (!matches_pattern(capability.window_pattern, window_label)) return not_allowed_text(name);
  if (!capability.operations.contains(std::string(name))) return not_allowed_text(name);
  if (name == "shell:opener.open_url") {
    const auto url = arguments.is_object() ? arguments.find("url") : arguments.end();
    if (!arguments.is_object() || url == arguments.end() || !url->is_string()) return not_allowed_text(name);
    const auto& text = url->get_ref<const std::string&>();
    bool admitted = false;
    for (const auto& pattern : capability.url_patterns) admitted = admitted || matches_pattern(pattern, text);
    if (!admitted) return not_allowed_text(name);
  }
  return std::nullopt;
}

}  // namespace kestrova::platform
