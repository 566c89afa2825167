/*
 * Builds the URLs for one TV section's show list, fetches the first 2xx answer through the
 * fallback GET and brings it into one shape. JSON with a "MediaContainer" and XML both end in the
 * form `container_form` builds; the unnamed-namespace helpers only shape that JSON.
 */
#include "plex_api/show_listing.h"

#include "core/json_text.h"
#include "core/unicode_text.h"
#include "core/url_text.h"
#include "core/xml_reader.h"

namespace kestrova::plex {
namespace {

using Json = nlohmann::json;

Json raw_form(std::string_view body) { return Json{{"_raw", std::string(body)}}; }

Json container_form(Json items) { return Json{{"MediaContainer", Json{{"Directory", std::move(items)}}}}; }

// A single "Directory" object is wrapped in a one-element array; a "Directory" that is neither
// array nor object falls through to "Metadata", and anything else gives an empty list.
Json items_of(const Json& container) {
  if (!container.is_object()) return Json::array();
  if (auto it = container.find("Directory"); it != container.end()) {
    if (it->is_array()) return *it;
    if (it->is_object()) return Json::array({*it});
  }
  if (auto it = container.find("Metadata"); it != container.end() && it->is_array()) return *it;
  return Json::array();
}

}  // namespace

std::vector<std::string> show_listing_urls(const ShowListingQuery& q) {
  // With no start or size the page is "X-Plex-Container-Start=0&X-Plex-Container-Size=200".
  const std::string paging = paging_query(q.start.value_or(0), q.size.value_or(200));
  std::optional<std::string> search;
  if (q.query) {
    // The query is trimmed before encoding, and a blank one lists the whole section instead of
    // searching.
    if (auto trimmed = trim_white_space(*q.query); !trimmed.empty()) search = percent_encode(trimmed);
  }
  std::vector<std::string> urls;
  for (const auto& base : base_url_candidates(q.server)) {
    const std::string section = base + "/library/sections/" + q.library_key;
    std::string paged, unpaged;
    if (search) {
      paged = section + "/search?type=2&query=" + *search + "&" + paging + "&includeDetails=1";
      unpaged = section + "/search?type=2&query=" + *search + "&includeDetails=1";
    } else {
      paged = section + "/all?" + paging + "&type=2&includeDetails=1";
      unpaged = section + "/all?type=2&includeDetails=1";
    }
    // The token forms come first for each base, and the forms without it are still tried after
    // them.
    if (q.token) {
      urls.push_back(paged + token_query(*q.token));
      urls.push_back(unpaged + token_query(*q.token));
    }
    urls.push_back(paged);
    urls.push_back(unpaged);
  }
  return urls;
}

Result<Json> fetch_tv_shows(const ShowListingQuery& query, const FallbackSettings& settings) {
  auto urls = show_listing_urls(query);
  auto body = get_successful_body(urls, query.token, settings);
  if (!body) return fail(body.error());
  return read_show_listing(*body);
}

Json read_show_listing(std::string_view body) {
  std::string_view trimmed = trim_white_space(body);
  // The raw form keeps the untrimmed body.
  if (trimmed.empty()) return raw_form(body);
  if (trimmed.front() == '{' || trimmed.front() == '[') {
    auto parsed = parse_json_document(trimmed);  // nesting and UTF-8 guarded: a bad body is no crash
    if (!parsed) return raw_form(body);
    // A JSON array, or an object without "MediaContainer", is passed on exactly as parsed.
    if (!parsed->is_object() || !parsed->contains("MediaContainer")) return std::move(*parsed);
    return container_form(items_of((*parsed)["MediaContainer"]));
  }
  if (trimmed.front() == '<') return parse_shows_xml(body);
  return raw_form(body);
}

Json parse_shows_xml(std::string_view body) {
  Json items = Json::array();
  xml::PullReader reader(body);
  for (;;) {
    auto event = reader.next();
    // A reader fault ends the loop like the end of the document, keeping the items read so far.
    if (!event || *event == xml::Event::End) break;
    if ((*event != xml::Event::StartTag && *event != xml::Event::EmptyTag) || reader.name() != "Directory") continue;
    auto title = reader.attribute("title");
    auto rating_key = reader.attribute("ratingKey");
    auto key = reader.attribute("key");
    // A Directory tag with none of the three attributes adds nothing.
    if (!title && !rating_key && !key) continue;
    Json item = Json::object();
    if (key) item["key"] = *key;
    if (rating_key) item["ratingKey"] = *rating_key;
    item["title"] = title.value_or("");
    items.push_back(std::move(item));
  }
  return container_form(std::move(items));
}

}  // namespace kestrova::plex
