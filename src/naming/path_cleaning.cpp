/*
 * Cleans proposed relative paths piece by piece and reads file names, stems and extensions from
 * paths by Windows rules. proposed_rename joins these steps: it puts the name into NFC, passes it
 * through check_path_safety and wraps the result in a rename operation.
 */
#include "naming/path_cleaning.h"

#include "core/path_text.h"
#include "core/unicode_text.h"
#include "naming/sanitize_filename.h"

namespace kestrova {
namespace {

bool is_forbidden(char c) {
  switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return false;
  }
}

// An empty piece is not counted as dots, so "a//b" keeps its empty piece.
bool only_dots(std::string_view piece) { return !piece.empty() && piece.find_first_not_of('.') == std::string_view::npos; }

}  // namespace

std::string replace_forbidden_chars(std::string_view text, char replacement) {
  std::string out(text);
  for (char& c : out) {
    if (is_forbidden(c)) c = replacement;
  }
  return out;
}

std::string check_path_safety(std::string_view proposed, const nlohmann::json&) {
  while (proposed.starts_with('/')) proposed.remove_prefix(1);
  std::string out;
  out.reserve(proposed.size());
  std::size_t start = 0;
  // Example: "/a/../b:c" loses its leading "/" and becomes "a/_/b_c".
  while (true) {
    const std::size_t slash = proposed.find('/', start);
    const std::string_view piece = proposed.substr(start, slash == std::string_view::npos ? slash : slash - start);
    const std::string plain = strip_control_chars(piece);
    // A piece that was only dots, or only control characters, names no folder of its own.
    out += only_dots(plain) || (plain.empty() && !piece.empty()) ? std::string("_") : replace_forbidden_chars(plain, '_');
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string_view path_file_name_any(std::string_view path) { return path_final_name(path).value_or(""); }

std::string_view path_extension_any(std::string_view path) {
  return path_extension(path_file_name_any(path)).value_or("");
}

std::string dotted_extension(std::string_view path) {
  const std::string_view ext = path_extension_any(path);
  // "D:\Media\a.mkv" gives ".mkv"; ".nfo" gives "".
  return ext.empty() ? std::string() : std::string(".").append(ext);
}

std::string_view path_file_stem_any(std::string_view path) { return path_file_stem(path_file_name_any(path)); }

RenameOperation proposed_rename(const std::string& file_path, std::string_view name, const nlohmann::json& settings,
                                std::string operation_id) {
  // NFC is applied before cleaning, so every piece is checked in its composed form.
  return RenameOperation{
      .operation_type = "rename",
      .original_path = file_path,
      .new_path = check_path_safety(to_nfc(name), settings),
      .backup_path = std::nullopt,
      .operation_id = std::move(operation_id),
  };
}

}  // namespace kestrova
