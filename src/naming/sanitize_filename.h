#pragma once
// The file-name sanitiser: one proposed name made acceptable on Windows by the user's
// character-replacement policy, with the reserved device names guarded. Pure text work.
#include <string>
#include <string_view>

#include "rename_records/rename_records.h"

namespace kestrova {

// Applies the five policies (colon; double quote; "*" and "?"; "<" and ">"; "\", "/" and "|"),
// strips control characters (`strip_control_chars`), trims full stops and spaces from the end, and appends "_file" to a
// reserved device name ("con" gives "con_file"). A policy spelled any other way than its
// accepted values leaves its characters alone.
std::string sanitize_filename(std::string_view name, const CharacterReplacement& policy);

// Deletes what would make a name on disk read as something else, or break a line where it is
// shown: every C0 control (tab, line feed and carriage return too), U+007F, every C1 control
// (U+0080 to U+009F), the bidirectional controls U+061C, U+200E, U+200F, U+202A to U+202E and
// U+2066 to U+2069, and the line and paragraph separators U+2028 and U+2029. Every other byte
// stays as it is.
std::string strip_control_chars(std::string_view text);

}  // namespace kestrova
