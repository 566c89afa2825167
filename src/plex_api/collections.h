#pragma once
// The collections of a library section and the items of one collection, as the server's JSON,
// a short list read from an XML answer, or the answer's text as a JSON string.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/result.h"

namespace kestrova::plex {

struct CollectionSettings {
  std::chrono::milliseconds timeout{30'000};  // a silent server cannot hold a worker forever
  std::string ca_file;                        // tests only
};

// "/library/sections/<key>/collection?X-Plex-Container-Start=0&X-Plex-Container-Size=1000" on the
// "http://" then the "https://" form of the address (an "https://" address alone). The address
// and the key are inserted as given; the token goes only in the X-Plex-Token header. Failures:
// "http client error on <url>: <text>" at once when a URL gets no answer, "read response error: "
// + text, "JSON parse error: " + text, "fetch_collections failed on all URLs".
Result<JsonText> fetch_collections(std::string_view server, std::string_view library_key,
                                   const std::optional<std::string>& token, const CollectionSettings& settings = {});

// The same for "/library/collections/<key>/items" (no query); the last failure reads
// "fetch_collection_items failed on all URLs".
Result<JsonText> fetch_collection_items(std::string_view server, std::string_view collection_rating_key,
                                        const std::optional<std::string>& token,
                                        const CollectionSettings& settings = {});

// {"MediaContainer":{"Metadata":[…]}} from an XML answer: one entry per closed (or empty-element)
// "Directory" with its "ratingKey" and "title", or per "Video"/"Directory" with its "ratingKey";
// none when the XML cannot be read.
std::optional<nlohmann::json> parse_collections_xml(std::string_view body);
std::optional<nlohmann::json> parse_collection_items_xml(std::string_view body);

}  // namespace kestrova::plex
