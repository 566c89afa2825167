#include "core/path_text.h"

#include <algorithm>
#include <cerrno>

#include "core/system_calls.h"

namespace kestrova {
namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether `c` separates pieces: "/" always, "\" under Windows rules only.
bool separates(char c, bool windows) { return c == kLocalPathSeparator || (windows && c == '\\'); }

// Length of the text from `from` up to (not including) the next separator.
inline std::size_t piece_length(std::string_view s, std::size_t from, bool windows = true) {
  if (!windows) return std::min(s.find(kLocalPathSeparator, from), s.size()) - from;
  std::size_t i = from;
  while (i < s.size() && !separates(s[i], windows)) ++i;
  return i - from;
}

// A path's pieces, one at a time: empty pieces (separators in a row, and trailing ones) are
// passed over, and with `drop_dots` "." pieces too.
class PathPieces {
 public:
  PathPieces(std::string_view path, bool windows, bool drop_dots) : path_(path), windows_(windows), drop_dots_(drop_dots) {}

  std::optional<std::string_view> next() {
    while (at_ < path_.size()) {
      while (at_ < path_.size() && separates(path_[at_], windows_)) ++at_;
      const std::size_t begin = at_;
      at_ += piece_length(path_, at_, windows_);
      const std::string_view piece = path_.substr(begin, at_ - begin);
      if (!piece.empty() && !(drop_dots_ && piece == ".")) return piece;
    }
    return std::nullopt;
  }
  // Where the text after the last piece given begins.
  std::size_t position() const { return at_; }

 private:
  std::string_view path_;
  bool windows_;
  bool drop_dots_;
  std::size_t at_ = 0;
};

std::vector<std::string_view> collect_pieces(std::string_view path, bool windows, bool drop_dots) {
  std::vector<std::string_view> out;
  PathPieces pieces(path, windows, drop_dots);
  while (auto piece = pieces.next()) out.push_back(*piece);
  return out;
}

// The length of the drive or share the path begins with, 0 when it has none.
std::size_t prefix_length(std::string_view p) {
  // Verbatim and device forms: "\\?\C:", "\\?\UNC\server\share", "\\?\name", "\\.\name".
  if (p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\")) {
    std::size_t i = 4;
    if (p[2] == '?' && p.substr(i).starts_with("UNC\\")) {
      i += 4;
      i += piece_length(p, i);                            // server
      if (i < p.size()) i += 1 + piece_length(p, i + 1);  // share
      return i;
    }
    if (p[2] == '?' && p.size() >= i + 2 && is_drive_letter(p[i]) && p[i + 1] == ':') return i + 2;
    return i + piece_length(p, i);
  }
  // A share: two separators, a server name, a separator and a share name.
  if (p.size() > 2 && is_path_separator(p[0]) && is_path_separator(p[1]) && !is_path_separator(p[2])) {
    std::size_t i = 2 + piece_length(p, 2);
    if (i < p.size()) i += 1 + piece_length(p, i + 1);
    return i;
  }
  if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == ':') return 2;
  return 0;
}

}  // namespace

WindowsPath parse_windows_path(std::string_view path) {
  WindowsPath out;
  std::size_t i = prefix_length(path);
  out.prefix = path.substr(0, i);
  out.has_root = i < path.size() && is_path_separator(path[i]);
  // A relative path keeps the "." it begins with ("./a"); every other "." piece is dropped.
  const bool relative = out.prefix.empty() && !out.has_root;
  if (relative && piece_length(path, 0) == 1 && path.starts_with('.')) out.pieces.push_back(path.substr(0, 1));
  for (std::string_view piece : normal_path_pieces(path.substr(i), PathRules::Windows)) out.pieces.push_back(piece);
  return out;
}

std::optional<std::string_view> path_final_name(std::string_view path) {
  // The last piece of parse_windows_path's, found from the end without reading the rest: "."
  // pieces are passed over (a path of nothing else has no name).
  const std::string_view rest = path.substr(prefix_length(path));
  std::size_t end = rest.size();
  while (end > 0) {
    while (end > 0 && is_path_separator(rest[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !is_path_separator(rest[begin - 1])) --begin;
    const std::string_view piece = rest.substr(begin, end - begin);
    if (piece.empty() || piece == "..") return std::nullopt;
    if (piece != ".") return piece;
    end = begin;
  }
  return std::nullopt;
}

std::vector<std::string_view> split_path_pieces(std::string_view path) {
  return collect_pieces(path, /*windows=*/true, /*drop_dots=*/false);
}

void append_path_piece(std::string& base, std::string_view piece, char separator) {
  const bool ends_with_separator =
      !base.empty() && (base.back() == separator || (separator == '\\' && is_path_separator(base.back())));
  if (!base.empty() && !ends_with_separator) base += separator;
  base += piece;
}

std::string join_path_piece(std::string_view base, std::string_view piece, char separator) {
  std::string out;
  out.reserve(base.size() + 1 + piece.size());
  out = base;
  append_path_piece(out, piece, separator);
  return out;
}

namespace {

std::string_view trim_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Position of the "." that starts the extension, or npos.
std::size_t extension_dot(std::string_view name) {
  if (name == "..") return std::string_view::npos;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view path_file_name(std::string_view path) {
  path = trim_trailing_separators(path);
  if (path == "/") return {};
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view path_file_stem(std::string_view path) {
  std::string_view name = path_file_name(path);
  auto dot = extension_dot(name);
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::optional<std::string_view> path_extension(std::string_view path) {
  std::string_view name = path_file_name(path);
  auto dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

std::string parent_folder(std::string_view path) {
  path = trim_trailing_separators(path);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

bool has_parent_piece(std::string_view path, PathRules rules, bool dot_too) {
  const bool windows = rules == PathRules::Windows;
  // Only a piece that begins with the dots sought can be one: those are found first (".." is far
  // rarer in a path than the "." of every extension).
  auto next = [&](std::size_t from) { return dot_too ? path.find('.', from) : path.find("..", from); };
  for (std::size_t dot = next(0); dot != std::string_view::npos; dot = next(dot + 1)) {
    if (dot > 0 && !separates(path[dot - 1], windows)) continue;
    const std::string_view piece = path.substr(dot, piece_length(path, dot, windows));
    if (piece == ".." || (dot_too && piece == ".")) return true;
  }
  return false;
}

namespace {

// How a path begins: 0 relative, 1 at the root; under Windows rules 2 for a share ("\\nas").
int path_start(std::string_view path, bool windows) {
  if (path.empty() || !separates(path[0], windows)) return 0;
  return windows && path.size() > 1 && separates(path[1], windows) ? 2 : 1;
}

// Whether two texts read the same: under Windows rules ASCII letters compare without regard to
// case, and either separator matches either.
inline bool same_text(std::string_view a, std::string_view b, bool windows) {
  if (!windows) return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i]) && !(is_path_separator(a[i]) && is_path_separator(b[i]))) return false;
  }
  return true;
}

// Whether a path is written in its normal form already (as nearly every path is): no separators
// in a row (under Windows rules, but for the two that begin a share: "//lib" is not normal under
// local rules), none at the end, no "." piece. Such a path is read as it stands, without being
// taken apart.
bool in_normal_form(std::string_view path, bool windows) {
  const std::size_t first = static_cast<std::size_t>(path_start(path, windows));
  if (first == path.size()) return true;
  if (separates(path[first], windows) || separates(path.back(), windows)) return false;
  // Each piece, the first one and each after a separator, must be neither empty nor ".".
  for (std::size_t begin = first; begin < path.size();) {
    const std::size_t end = begin + piece_length(path, begin, windows);
    if (end == begin || (end == begin + 1 && path[begin] == '.')) return false;
    begin = end + 1;
  }
  return true;
}

// A local path in its normal form: the path itself when it is written so, otherwise the text
// spelled again in `respelled`. None for a path with a ".." piece or a NUL byte.
inline std::optional<std::string_view> normal_local_view(std::string_view path, std::string& respelled) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  if (in_normal_form(path, /*windows=*/false)) {
    if (has_parent_piece(path, PathRules::Local)) return std::nullopt;
    return path;
  }
  respelled.assign(path.starts_with(kLocalPathSeparator) ? "/" : "");
  respelled.reserve(path.size());
  PathPieces pieces(path, /*windows=*/false, /*drop_dots=*/true);
  while (auto piece = pieces.next()) {
    if (*piece == "..") return std::nullopt;
    append_path_piece(respelled, *piece);
  }
  return respelled;
}

}  // namespace

std::vector<std::string_view> normal_path_pieces(std::string_view path, PathRules rules) {
  return collect_pieces(path, rules == PathRules::Windows, /*drop_dots=*/true);
}

std::optional<std::string> normal_local_path(std::string_view path) {
  std::string respelled;
  auto normal = normal_local_view(path, respelled);
  if (!normal) return std::nullopt;
  return std::string(*normal);
}

std::optional<std::string_view> path_below_root(std::string_view path, std::string_view root, PathRules rules) {
  const bool windows = rules == PathRules::Windows;
  if (path.find('\0') != std::string_view::npos || root.find('\0') != std::string_view::npos) return std::nullopt;
  // A root written in the normal form, with a piece: where its text begins the path's and ends at
  // a separator of it (or at its end), the path lies under it, however the rest is written. Only a
  // path written otherwise ("//lib/x" for "/lib") must be taken apart to tell.
  if (!root.empty() && !separates(root.back(), windows) && in_normal_form(root, windows)) {
    const bool begins = path.size() >= root.size() && same_text(path.substr(0, root.size()), root, windows);
    const std::string_view rest = path.substr(std::min(root.size(), path.size()));
    if (begins && (rest.empty() || separates(rest[0], windows))) {
      if (has_parent_piece(root, rules) || has_parent_piece(rest, rules)) return std::nullopt;
      return rest;
    }
    if (in_normal_form(path, windows)) return std::nullopt;
  }
  const int start = path_start(root, windows);
  if (path_start(path, windows) != start) return std::nullopt;
  PathPieces root_pieces(root, windows, /*drop_dots=*/true);
  PathPieces path_pieces(path, windows, /*drop_dots=*/true);
  bool root_has_pieces = false;
  while (auto piece = root_pieces.next()) {
    auto match = path_pieces.next();
    if (!match || *piece == ".." || !same_text(*match, *piece, windows)) return std::nullopt;
    root_has_pieces = true;
  }
  if (!root_has_pieces && start == 0) return std::nullopt;  // an empty root
  const std::string_view rest = path.substr(path_pieces.position());
  // Only a path that matches is read whole: a ".." piece anywhere could lead out of the root.
  bool rest_has_pieces = false;
  while (auto piece = path_pieces.next()) {
    if (*piece == "..") return std::nullopt;
    rest_has_pieces = true;
  }
  if (!root_has_pieces && rest_has_pieces) return std::nullopt;
  return rest;
}

bool lies_under_root(std::string_view path, std::string_view root, PathRules rules) {
  return path_below_root(path, root, rules).has_value();
}

std::optional<std::string> real_location(std::string_view path, FinalPiece final_piece) {
  auto normal = normal_local_path(path);
  if (!normal || !normal->starts_with('/')) return std::nullopt;
  std::string existing = std::move(*normal);
  std::vector<std::string> missing;  // the pieces below `existing`, the deepest first
  if (final_piece == FinalPiece::Kept && existing != "/") {
    missing.emplace_back(path_file_name(existing));
    existing = parent_folder(existing);
  }
  while (true) {
    auto real = sys::real_path(existing);
    if (real) {
      std::string out = std::move(*real);
      for (auto piece = missing.rbegin(); piece != missing.rend(); ++piece) append_path_piece(out, *piece);
      return out;
    }
    // Nothing there, a file in a folder's place above it, or a name too long to be looked up (the
    // operation itself fails there); or something the lookup cannot place, such as a link whose
    // target is missing: only the first kind may be made later, as a folder of this path.
    const int number = real.error().number;
    if ((number != ENOENT && number != ENOTDIR && number != ENAMETOOLONG) || existing == "/") return std::nullopt;
    if (sys::link_status(existing)) return std::nullopt;
    missing.emplace_back(path_file_name(existing));
    existing = parent_folder(existing);
  }
}

std::optional<std::string> RealLocations::of(std::string_view path, FinalPiece final_piece) {
  // The path in its normal form, spelled again only when it is written otherwise; one with a ".."
  // piece or a NUL byte is no place at all.
  std::string respelled;
  auto normal = normal_local_view(path, respelled);
  if (!normal) return std::nullopt;
  path = *normal;
  // The whole rule where the last piece counts, or where the path has no folder to ask about.
  if (final_piece == FinalPiece::Followed || path == "/" || !path.starts_with('/')) return real_location(path, final_piece);
  // The last piece is kept as written: the path is where its folder really is, then that piece.
  auto [folder, fresh] = folders_.try_emplace(parent_folder(path));
  if (fresh) folder->second = real_location(folder->first, FinalPiece::Followed);
  if (!folder->second) return std::nullopt;
  std::string out = *folder->second;
  append_path_piece(out, path_file_name(path));
  return out;
}

}  // namespace kestrova
