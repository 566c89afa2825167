#pragma once
// Keeping the access token out of texts that leave the program (logs, error texts, exports).
#include <string>
#include <string_view>

namespace kestrova {

inline constexpr std::string_view kRedactedText = "<redacted>";

// Every "X-Plex-Token=" (any letter case) keeps its name and has its value replaced by
// "<redacted>": "http://h/x?X-Plex-Token=abc&y=1" gives "http://h/x?X-Plex-Token=<redacted>&y=1".
// The value ends at "&", "#", a blank, a quotation mark, "<", ">", ",", ";" or a closing bracket.
std::string redact_plex_tokens(std::string_view text);

}  // namespace kestrova
