#pragma once
// The shows of one TV library section, a page at a time or found by a search text, in the one
// shape the page reads: {"MediaContainer":{"Directory":[…]}}; the server's JSON unchanged when it
// has no "MediaContainer"; {"_raw": body} when the answer is neither JSON nor XML.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "plex_api/request_basics.h"

namespace kestrova::plex {

struct ShowListingQuery {
  std::string server;
  std::string library_key;
  std::optional<std::string> token;
  std::optional<std::uint64_t> start;  // 0 when absent
  std::optional<std::uint64_t> size;   // 200 when absent
  std::optional<std::string> query;    // searches when it holds more than white space
};

// The URLs tried, in order: for each base address, with a token the paged and the unpaged form
// carrying the token, then (always) the paged and the unpaged form without it.
std::vector<std::string> show_listing_urls(const ShowListingQuery& query);

// Fails with the fallback GET's text, or "HTTP <status>: <body>" for a first answer outside
// 200-299.
Result<nlohmann::json> fetch_tv_shows(const ShowListingQuery& query, const FallbackSettings& settings = {});

// A 2xx body as the listing: blank → raw form; "{" or "[" → JSON (raw form when it does not
// parse); "<" → parse_shows_xml; anything else → raw form.
nlohmann::json read_show_listing(std::string_view body);

// Every "Directory" tag (start or empty-element, any depth) with a "title", "ratingKey" or "key"
// gives one item with those (title always, "" when missing). Never fails: reading stops at the
// first fault with the items found before it.
nlohmann::json parse_shows_xml(std::string_view body);

}  // namespace kestrova::plex
