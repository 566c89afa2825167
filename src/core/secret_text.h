#pragma once
// Keeping the access token out of texts that leave the program (logs, error texts, exports).
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

inline constexpr std::string_view kRedactedText = "<redacted>";

// Every "X-Plex-Token=" (any letter case) keeps its name and has its value replaced by
// "<redacted>": "http://h/x?X-Plex-Token=abc&y=1" gives "http://h/x?X-Plex-Token=<redacted>&y=1".
// The value ends at "&", "#", a blank, a quotation mark, "<", ">", ",", ";" or a closing bracket.
// The same holds for the key percent-encoded inside another parameter's value
// ("url=%2Fx%3FX-Plex-Token%3Dabc" gives "url=%2Fx%3FX-Plex-Token%3D<redacted>"), whose value also
// ends at an encoded "&" or "#" ("%26", "%23").
std::string redact_plex_tokens(std::string_view text);

// Every occurrence of each non-empty secret, as written and percent-encoded, becomes "<redacted>"
// (for a token that travels where no "X-Plex-Token=" names it).
std::string redact_secret_values(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace kestrova
