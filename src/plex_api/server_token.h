#pragma once
// When a server refuses the user's token, the account service may list a token of the server's
// own for the same account. It is used for one more try at the library list and then forgotten:
// never stored, logged or handed to the page.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plex_api/library_sections.h"

namespace kestrova::plex {

// The account service's list of the account's resources ("/api/v2/resources", over verified
// TLS, 15 seconds); the token of the first "Plex Media Server" resource with a token that has a
// connection whose address (lower case, no trailing "/") equals or ends with `first_base` (lower
// case, no trailing "/"). None on any failure.
std::optional<std::string> lookup_server_access_token(std::string_view first_base, const std::string& token,
                                                      std::string_view client_id,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(15));

// The library list asked again with the server's token ("/library/sections" and
// "/library/sections/" on each base): the sections of the first 2xx JSON answer, with empty
// roots; none when no URL gives one.
std::optional<std::vector<LibrarySection>> retry_with_server_token(const std::vector<std::string>& bases,
                                                                   const std::string& server_token,
                                                                   std::string_view client_id,
                                                                   std::chrono::milliseconds timeout,
                                                                   const std::string& ca_file);

}  // namespace kestrova::plex
