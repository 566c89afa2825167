#pragma once
// Keeping secrets (access tokens, a PIN's code) out of texts that leave the program: error texts,
// log lines and exports. `redact_secrets` is the one redaction every such text passes.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

inline constexpr std::string_view kRedactedText = "<redacted>";
inline constexpr std::string_view kImageRedactedText = "<image-redacted>";

// A secret shorter than this is too likely to occur by chance ("t" in every word): it is removed
// only where it stands as a named value, never wherever its letters happen to appear.
inline constexpr std::size_t kMinRawSecretLength = 8;

// Every value named "X-Plex-Token" (any letter case) keeps its name and has its value replaced by
// "<redacted>", in query form ("X-Plex-Token=abc", also percent-encoded inside another parameter,
// "X-Plex-Token%3Dabc") and in header form ("X-Plex-Token: abc", "'X-Plex-Token': 'abc'",
// "\"X-Plex-Token\":\"abc\"", "X-Plex-Token=>abc"). The value ends at "&", "#", a blank, a quotation
// mark, a backslash, "<", ">", ",", ";" or a closing bracket; a percent-encoded one also at "%26",
// "%23" or "%22". A marker already there is left alone.
std::string redact_plex_tokens(std::string_view text);

// Every occurrence of each secret of at least `kMinRawSecretLength` characters, as written and
// percent-encoded, becomes "<redacted>" (for a token that travels where no key names it). Shorter
// secrets are left to `redact_plex_tokens`. A marker already in the text is never touched.
std::string redact_secret_values(std::string_view text, const std::vector<std::string>& secrets);

// The secrets this process holds: the stored token once read or saved, a sign-in's token and PIN
// code, a server's own token, and every token a command was given. Kept for the process's life
// (the newest few), safe from any thread.
void remember_secret(std::string_view secret);
std::vector<std::string> held_secrets();

// The one redaction: the held secrets and `extra` removed raw and percent-encoded, then every
// named token value.
std::string redact_secrets(std::string_view text, const std::vector<std::string>& extra = {});

// A member name that holds a secret: it contains "token", "authorization", "password" or "secret",
// letter case ignored ("plexToken", "serverToken", "Authorization", "client_secret").
bool is_secret_name(std::string_view name);

}  // namespace kestrova
