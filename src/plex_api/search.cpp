/*
 * Builds the hub-search URLs for every base address, runs them through the fallback GET, and turns
 * the first 2xx body into the page's JSON text. `search_content` chains the other two, and each
 * can also be called alone.
 */
#include "plex_api/search.h"

#include "core/json_text.h"
#include "core/server_json.h"
#include "core/unicode_text.h"
#include "core/url_text.h"

namespace kestrova::plex {

using Json = nlohmann::json;

std::vector<std::string> search_urls(const SearchQuery& q) {
  std::string pieces = "/hubs/search?query=" + percent_encode(q.query);
  if (q.section_id) pieces += "&sectionId=" + std::to_string(*q.section_id);
  // An explicit limit of 3 is sent like an absent one, so both give the same URL.
  if (std::uint64_t limit = q.limit.value_or(3); limit != 3) pieces += "&limit=" + std::to_string(limit);
  if (q.token) pieces += token_query(*q.token);
  std::vector<std::string> urls;
  for (const auto& base : base_url_candidates(q.server)) urls.push_back(base + pieces);
  return urls;
}

Result<JsonText> search_content(const SearchQuery& query, const FallbackSettings& settings) {
  auto urls = search_urls(query);
  auto body = get_successful_body(urls, query.token, settings);
  if (!body) return fail(body.error());
  return read_search_answer(*body);
}

JsonText read_search_answer(std::string_view body) {
  std::string_view trimmed = trim_white_space(body);
  // A body that starts like JSON but does not parse falls through to the XML and raw checks below.
  if (trimmed.starts_with('{') || trimmed.starts_with('[')) {
    if (auto parsed = read_server_json(trimmed)) return std::move(*parsed);
  }
  // The hubs of an XML answer are not read: the page gets an empty hub list for it.
  if (trimmed.starts_with('<') && body.find("MediaContainer") != std::string_view::npos) {
    return JsonText{to_compact_json(Json{{"MediaContainer", Json{{"Hub", Json::array()}}}})};
  }
  return JsonText{to_compact_json(Json{{"_raw", std::string(body)}})};
}

}  // namespace kestrova::plex
