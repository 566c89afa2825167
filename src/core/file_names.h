#pragma once
// File names as texts, taken apart the way the rename engine names their pieces. "/" is the
// separator; trailing separators do not make an empty last component.
#include <optional>
#include <string_view>

namespace kestrova {

// The last component ("" for "", "/" or "//").
std::string_view path_file_name(std::string_view path);

// The file name without its extension: a name whose only "." is its first character, and "..",
// are their own stems.
std::string_view path_file_stem(std::string_view path);

// The text after the file name's last "."; none when it has no "." or its only "." comes first.
std::optional<std::string_view> path_extension(std::string_view path);

}  // namespace kestrova
