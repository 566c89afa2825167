#pragma once
// One page of a library's items, and one page of a show's episodes.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/result.h"
#include "plex_api/blocking_requests.h"
#include "plex_api/request_basics.h"

namespace kestrova::plex {

// The product uses the defaults; tests shorten the time-outs and trust their own authority.
struct LibraryContentSettings {
  FallbackSettings requests;  // the first round: 30 seconds each, 8 to connect
  BlockingSettings blocking;  // the blocking round: 30 seconds each
};

// `fetch_library_content`: the section's "allLeaves" and then "all" listing, on the "http://" and
// then the "https://" base, the first 2xx answer read: XML converted by `metadata_xml_json`, JSON
// as the server wrote it, anything else as one JSON string. When no URL answers 2xx, the same
// URLs once more with the blocking client. Failures, written to the error log (component
// "fetch_library_content") but for the two of the blocking answer:
//   "read response error: <cause>", "JSON parse error: <cause>",
//   "read json error: <cause>", "read body error: <cause>" (not logged),
//   "fetch_library_content failed: <last failure> | blocking fallback also failed"
// The answer is the page's compact text, a JSON body written straight from `read_server_json`.
Result<JsonText> fetch_library_content(const std::string& server, const std::string& library_key,
                                       const std::optional<std::string>& token, std::uint64_t start,
                                       std::uint64_t size, const LibraryContentSettings& settings = {});

// `fetch_show_episodes`: the show's "allLeaves" with and without paging (and, with a token, the
// token in the query first) on each base; the first answer of any status decides. A 2xx JSON
// answer as the server wrote it, XML converted by `metadata_xml_json`, anything else
// {"_raw": body}. Failures: the text of `get_with_fallback`, or "HTTP <status>: <body>".
Result<JsonText> fetch_show_episodes(const std::string& server, const std::string& show_rating_key,
                                     const std::optional<std::string>& token, std::uint64_t start,
                                     std::uint64_t size, const FallbackSettings& settings = {});

}  // namespace kestrova::plex
