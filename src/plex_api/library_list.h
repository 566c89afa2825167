#pragma once
// The library list of one server: its sections with the server folders they live in.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "plex_api/library_sections.h"

namespace kestrova::plex {

// The product uses the defaults; tests shorten the time-outs and trust their own authority.
struct LibraryListSettings {
  std::chrono::milliseconds timeout{20'000};         // each request: the list, a section's roots, the retry
  std::chrono::milliseconds blocking_timeout{20'000};
  std::chrono::milliseconds lookup_timeout{15'000};  // the account service
  std::string ca_file;
};

// The root folders of one section, asked of "/library/sections/<key>" and ".../<key>/" on each
// base: the first 2xx answer, read as JSON and else as XML. Empty when nothing is found.
std::vector<std::string> fetch_section_roots(const std::vector<std::string>& bases, std::string_view key,
                                             const std::optional<std::string>& token, std::string_view client_id,
                                             const LibraryListSettings& settings = {});

// `list_libraries`: the sections of the server at `server`, each with its root folders. Tries
// "/library/sections" and "/library/sections/" on each base address until one answers, falls
// back on the blocking client when none does, and after a 401 to a given token asks the account
// service for the server's own token and tries once more with it. Failures (each but the last
// also written to the error log, component "list_libraries"):
//   "libraries request error: <last failure> | blocking fallback also failed"
//   "Failed to read response text: <cause>"
//   "HTTP <status>: <body>"
//   "Failed to parse libraries from response. Response: <body>"
Result<std::vector<LibrarySection>> list_libraries(const std::string& server, const std::optional<std::string>& token,
                                                   const LibraryListSettings& settings = {});

}  // namespace kestrova::plex
