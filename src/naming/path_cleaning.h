#pragma once
// Cleaning of proposed paths and the pieces of a file name. A proposal is a relative path whose
// folders are separated by "/"; each folder and file name is cleaned on its own.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rename_records/rename_records.h"

namespace kestrova {

// Each of the nine characters that Windows forbids in a name (\ / : * ? " < > |) becomes
// `replacement`; every other character is copied.
std::string replace_forbidden_chars(std::string_view text, char replacement = '_');

// The proposal with "/" kept between its pieces: in each piece control characters are deleted
// (`strip_control_chars`), the forbidden characters and "\" become "_", and a piece made only of
// dots, or only of control characters, becomes "_". Leading separators are dropped, so a
// proposal never starts with "/". The settings do not change the result.
std::string check_path_safety(std::string_view proposed, const nlohmann::json& settings = nullptr);

// The proposal's rename of `file_path`: to `name` in NFC, cleaned by `check_path_safety`, with
// no backup and the given operation id.
RenameOperation proposed_rename(const std::string& file_path, std::string_view name, const nlohmann::json& settings,
                                std::string operation_id);

// The last component of a path by Windows rules ("D:\Media\a.mkv" and "D:/Media/a.mkv" give
// "a.mkv", "D:\Media\" gives "Media"), "" when there is none ("D:\", a path ending in "..").
std::string_view path_file_name_any(std::string_view path);

// The extension of that last component, without its dot: "" when it has no dot or its only dot
// comes first (".nfo"), and for a name ending in a dot.
std::string_view path_extension_any(std::string_view path);

// "." and that extension, or "" when it is empty.
std::string dotted_extension(std::string_view path);

// The last component without its extension and the dot before it.
std::string_view path_file_stem_any(std::string_view path);

}  // namespace kestrova
