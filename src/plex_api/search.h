#pragma once
// The server's hub search for a text, optionally within one library section.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/result.h"
#include "plex_api/request_basics.h"

namespace kestrova::plex {

struct SearchQuery {
  std::string server;
  std::string query;  // sent percent-encoded, not trimmed
  std::optional<std::int32_t> section_id;
  std::optional<std::uint64_t> limit;  // the server's default of 3 when absent
  std::optional<std::string> token;
};

// One URL per base address: "/hubs/search?query=…", then "&sectionId=…" when given, "&limit=…"
// when the limit is not 3, and the token piece when there is a token.
std::vector<std::string> search_urls(const SearchQuery& query);

// The server's JSON as sent; {"MediaContainer":{"Hub":[]}} for an XML answer (its hubs are not
// read); {"_raw": body} for anything else. Fails with the fallback GET's text, or
// "HTTP <status>: <body>" for a first answer outside 200-299.
Result<JsonText> search_content(const SearchQuery& query, const FallbackSettings& settings = {});

// A 2xx body as the search answer, the page's compact text.
JsonText read_search_answer(std::string_view body);

}  // namespace kestrova::plex
