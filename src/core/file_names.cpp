/*
 * Takes paths apart as plain text, never touching the file system; each result is a view into the
 * caller's string, so that string must outlive it.
 */
#include "core/file_names.h"

namespace kestrova {
namespace {

std::string_view trim_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Position of the "." that starts the extension, or npos.
std::size_t extension_dot(std::string_view name) {
  if (name == "..") return std::string_view::npos;
  auto dot = name.rfind('.');
  // A leading dot, as in ".profile", starts no extension.
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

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
  // The last dot wins: "a.tar.gz" has stem "a.tar" and extension "gz"; "name." has an empty
  // extension.
  return name.substr(dot + 1);
}

}  // namespace kestrova
