#pragma once
// Path texts. Server paths are read by Windows rules: both "/" and "\" separate, and a path may
// begin with a drive ("C:") or a share ("\\nas\share"); media servers report paths in either form.
// Local paths on this build join with "/", and there a "\" is an ordinary character of a name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

inline constexpr char kLocalPathSeparator = '/';

inline bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// A path taken apart by Windows rules: the drive or share it begins with (as written), whether a
// root separator follows it, and its pieces in order. Empty pieces and "." pieces are dropped,
// except a "." that begins a relative path; ".." pieces stay.
struct WindowsPath {
  std::string_view prefix;  // "C:", "\\nas\share", "\\?\C:", or empty
  bool has_root = false;
  std::vector<std::string_view> pieces;
};
WindowsPath parse_windows_path(std::string_view path);

// The last piece of the path, by Windows rules, when it is a name: none for "", "C:\", "/",
// "\\nas\share", "." or a path that ends in "..". Trailing separators are ignored.
std::optional<std::string_view> path_final_name(std::string_view path);

// The pieces between separators of either kind, empty ones dropped ("/a//b\" gives "a", "b");
// nothing else is interpreted.
std::vector<std::string_view> split_path_pieces(std::string_view path);

// `base`, `separator` and `piece`; no separator is added when `base` is empty or already ends
// with one. With "\" (Windows style) a trailing "/" counts too; with "/" (this build's local
// paths) only "/" does.
std::string join_path_piece(std::string_view base, std::string_view piece, char separator = kLocalPathSeparator);

}  // namespace kestrova
