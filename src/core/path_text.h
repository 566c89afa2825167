#pragma once
// Paths as texts, the one place that takes them apart and puts them together: pieces, joins,
// file names and extensions, parents, and whether a path lies under a root.
//
// Server paths are read by Windows rules: both "/" and "\" separate, and a path may begin with a
// drive ("C:") or a share ("\\nas\share"); media servers report paths in either form. Local paths
// on this build join with "/", and there a "\" is an ordinary character of a name.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
// The same, appended to `base` in place.
void append_path_piece(std::string& base, std::string_view piece, char separator = kLocalPathSeparator);

// --- local paths: "/" is the separator; trailing separators do not make an empty last piece ---

// The last piece ("" for "", "/" or "//").
std::string_view path_file_name(std::string_view path);

// The file name without its extension: a name whose only "." is its first character, and "..",
// are their own stems.
std::string_view path_file_stem(std::string_view path);

// The text after the file name's last "."; none when it has no "." or its only "." comes first.
std::optional<std::string_view> path_extension(std::string_view path);

// The folder part of a path ("" when it has none, "/" for a file in the root). Trailing
// separators are ignored first, so "/m/a/b/" gives "/m/a".
std::string parent_folder(std::string_view path);

// --- under a root -----------------------------------------------------------------------

// How a mapping's local side compares: on a Windows mapping "/" and "\" both separate and ASCII
// letters compare without regard to case; otherwise only "/" separates and case counts.
enum class PathRules { Local, Windows };

// Every check of where a path lies reads it in one normal form: separators in a row count as one,
// trailing separators and "." pieces count for nothing ("/lib//a/./b/" is "/lib/a/b"), so a root
// or a path typed in any of these spellings is judged as the one place the system finds by it.
// A path that begins with separators is absolute whatever their number (under Windows rules two
// of them begin a share, "\\nas\share", which is not "\nas\share").

// The pieces of a path in that form, in order (only "/" separates under local rules); ".." pieces
// are kept for the caller to judge.
std::vector<std::string_view> normal_path_pieces(std::string_view path, PathRules rules = PathRules::Local);

// A local path in that form: "/" and "//" give "/", "a/./b/" gives "a/b", "." gives "". None for
// a path with a ".." piece or a NUL byte (it could name a place anywhere).
std::optional<std::string> normal_local_path(std::string_view path);

// Where `path` goes on below `root`, when it is the root or lies under it, both read in their
// normal form: the text of the path after the piece that matches the root's last one (the whole
// path for a root without pieces; it may still hold separators and "." pieces, so split it with
// `normal_path_pieces`). A deeper root leaves a shorter rest. None when the path lies elsewhere:
// "/data/media" holds "/data/media/tv" but not "/data/mediax"; an empty root (or ".") holds
// nothing, a root that is only a separator ("/", "//") holds only itself, and a path with a ".."
// piece or a NUL byte lies under nothing.
//
// Where the answer decides which folder on this machine is touched (a relative destination
// placed under a root, a folder removed), callers use `PathRules::Local` whatever the mapping:
// a path that matches only without regard to case names another folder here.
std::optional<std::string_view> path_below_root(std::string_view path, std::string_view root, PathRules rules);

// Whether `path` is `root` or lies under it (`path_below_root`).
bool lies_under_root(std::string_view path, std::string_view root, PathRules rules);

// --- where a local path really is ------------------------------------------------------
// A path's text says little about where it leads: a link inside a library may lead anywhere.
// These ask the file system (through the system-call layer).

// Whether the last piece of a path is itself resolved when it is a link: a rename moves the link
// (the entry), while a file written in place writes wherever the link leads.
enum class FinalPiece { Kept, Followed };

// Where an absolute local path lies with every link on its way resolved: the longest part that
// exists, resolved, then the pieces that do not exist yet as written. The path is read in its
// normal form, so "…/link//x.mkv" is "…/link/x.mkv" whatever the link is. With `FinalPiece::Kept`
// the last piece is never resolved, only the folder that holds it. None for a relative path, a
// path with a ".." piece or a NUL byte, one that passes a link leading nowhere (it could be made
// to lead anywhere later), and when the system cannot tell (no permission). A file in a folder's
// place, and a name the system refuses as too long, are taken as written: nothing can be made
// through them, so the operation that tries fails with the system's own reason.
std::optional<std::string> real_location(std::string_view path, FinalPiece final_piece);

// `real_location` for the many paths of one run, each folder asked about once: a run places
// thousands of files in a few hundred folders. A folder's answer is kept for the life of the
// object, so keep one only while a run checks its paths, before it changes anything. A path whose
// last piece is followed is asked about whole each time.
class RealLocations {
 public:
  std::optional<std::string> of(std::string_view path, FinalPiece final_piece);

 private:
  std::unordered_map<std::string, std::optional<std::string>> folders_;
};

// Whether any piece is "..", or, with `dot_too`, "." (pieces as `rules` separate them: under
// Windows rules either separator ends one, under local rules only "/").
bool has_parent_piece(std::string_view path, PathRules rules, bool dot_too = false);

}  // namespace kestrova
