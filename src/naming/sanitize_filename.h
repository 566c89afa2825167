#pragma once
// The file-name sanitiser: one proposed name made acceptable on Windows by the user's
// character-replacement policy, with the reserved device names guarded. Pure text work.
#include <string>
#include <string_view>

#include "rename_records/rename_records.h"

namespace kestrova {

// Applies the five policies (colon; double quote; "*" and "?"; "<" and ">"; "\", "/" and "|"),
// strips control characters, trims full stops and spaces from the end, and appends "_file" to a
// reserved device name ("con" gives "con_file"). A policy spelled any other way than its
// accepted values leaves its characters alone.
std::string sanitize_filename(std::string_view name, const CharacterReplacement& policy);

// Deletes the characters below U+0020 other than tab, line feed and carriage return, and U+007F.
std::string strip_control_chars(std::string_view text);

}  // namespace kestrova
