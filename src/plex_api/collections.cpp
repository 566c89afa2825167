/*
 * Fetches a section's collections or a collection's items by trying each candidate URL in order.
 * Both public functions build one Target per base from `scheme_candidates` and pass them, with an
 * XML reader, to `fetch_listing`. `fetch_listing` skips non-2xx answers, stops at the first
 * transport failure and hands the first 2xx body to `read_answer`. `read_answer` passes JSON
 * through `read_server_json`, turns XML into a short {"MediaContainer":{"Metadata":[…]}} list with
 * `read_items`, and wraps anything else as a JSON string.
 */
#include "plex_api/collections.h"

#include <initializer_list>

#include "core/http_client.h"
#include "core/json_text.h"
#include "core/server_json.h"
#include "core/unicode_text.h"
#include "core/xml_reader.h"
#include "plex_api/request_basics.h"

namespace kestrova::plex {
namespace {

using Json = nlohmann::json;

// `shown` drops the paging query so failure texts name just the path.
struct Target {
  std::string url;    // what is requested
  std::string shown;  // how a failure names it (without the paging query)
};

// Pulls XML events one at a time; each captured attribute is copied as text only when the element
// has it. A reader error gives nullopt, which makes `read_answer` fall back to the raw text.
std::optional<Json> read_items(std::string_view body, std::initializer_list<std::string_view> item_names,
                               std::initializer_list<std::string_view> captured) {
  auto is_item = [&](std::string_view name) {
    for (auto n : item_names) {
      if (n == name) return true;
    }
    return false;
  };
  xml::PullReader reader(body);
  Json items = Json::array();
  std::optional<Json> open;
  auto entry = [&] {
    Json e = Json::object();
    for (auto name : captured) {
      if (auto value = reader.attribute(name)) e[std::string(name)] = *value;
    }
    return e;
  };
  for (;;) {
    auto event = reader.next();
    if (!event) return std::nullopt;
    if (*event == xml::Event::End) break;
    if (*event == xml::Event::StartTag && is_item(reader.name())) {
      open = entry();  // an item opened inside another discards the outer one
    } else if (*event == xml::Event::EmptyTag && is_item(reader.name())) {
      items.push_back(entry());
    } else if (*event == xml::Event::EndTag && is_item(reader.name()) && open) {
      items.push_back(std::move(*open));
      open.reset();
    }
  }
  // Wrapped in the same shape as the server's JSON listing, so callers read one layout either way.
  return Json{{"MediaContainer", Json{{"Metadata", std::move(items)}}}};
}

using XmlReader = std::optional<Json> (*)(std::string_view);

JsonText text_of(const Json& value) { return JsonText{to_compact_json(value)}; }

Result<JsonText> read_answer(const std::string& body, XmlReader read_xml) {
  std::string_view trimmed = trim_white_space(body);
  if (trimmed.starts_with('<')) {
    if (auto read = read_xml(body)) return text_of(*read);
    // XML the reader cannot handle becomes the whole untrimmed body as one JSON string, not a
    // failure.
    return text_of(Json(body));
  }
  if (trimmed.starts_with('{') || trimmed.starts_with('[')) {
    auto parsed = read_server_json(trimmed);
    // Unlike unreadable XML, a body that looks like JSON but does not parse is a failure.
    if (!parsed) return fail("JSON parse error: " + parsed.error());
    return parsed;
  }
  return text_of(Json(body));  // blank or plain text: the text itself
}

Result<JsonText> fetch_listing(std::string_view command, const std::vector<Target>& targets,
                           const std::optional<std::string>& token, const CollectionSettings& settings,
                           XmlReader read_xml) {
  auto client_id = client_identifier();
  if (!client_id) return fail(client_id.error());
  for (const auto& target : targets) {
    http::Request request;
    request.url = target.url;
    request.headers = media_server_headers(*client_id, token);
    request.timeout = settings.timeout;
    request.ca_file = settings.ca_file;
    auto answer = http::perform(request);
    if (!answer) {
      // A failure carrying a 2xx status means the answer arrived but its body could not be read;
      // it ends the search at once.
      if (answer.error().status >= 200 && answer.error().status <= 299) {
        return fail("read response error: " + answer.error().text);
      }
      std::vector<std::string> secrets;
      if (token) secrets.push_back(*token);
      // Any other transport failure also ends the loop at once instead of trying the next target;
      // the token is scrubbed from the shown URL.
      return fail("http client error on " + http::redact_request_text(target.shown, secrets) + ": " + answer.error().text);
    }
    // Only non-2xx answers move on to the next target; the "failed on all URLs" text comes only
    // when every target answers this way.
    if (answer->status < 200 || answer->status > 299) continue;
    return read_answer(body_text(*answer), read_xml);
  }
  return fail(std::string(command) + " failed on all URLs");
}

}  // namespace

std::optional<Json> parse_collections_xml(std::string_view body) {
  return read_items(body, {"Directory"}, {"ratingKey", "title"});
}

std::optional<Json> parse_collection_items_xml(std::string_view body) {
  return read_items(body, {"Video", "Directory"}, {"ratingKey"});
}

Result<JsonText> fetch_collections(std::string_view server, std::string_view library_key,
                               const std::optional<std::string>& token, const CollectionSettings& settings) {
  std::vector<Target> targets;
  for (const auto& base : scheme_candidates(server)) {
    std::string url = base + "/library/sections/" + std::string(library_key) + "/collection";
    // For key "3" this requests "<base>/library/sections/3/collection?" plus `paging_query(0,
    // 1000)`, and `shown` is the same URL without the query.
    targets.push_back({url + "?" + paging_query(0, 1000), url});
  }
  return fetch_listing("fetch_collections", targets, token, settings, parse_collections_xml);
}

Result<JsonText> fetch_collection_items(std::string_view server, std::string_view collection_rating_key,
                                    const std::optional<std::string>& token, const CollectionSettings& settings) {
  std::vector<Target> targets;
  for (const auto& base : scheme_candidates(server)) {
    std::string url = base + "/library/collections/" + std::string(collection_rating_key) + "/items";
    // There is no query here, so the requested and shown URLs are the same.
    targets.push_back({url, url});
  }
  return fetch_listing("fetch_collection_items", targets, token, settings, parse_collection_items_xml);
}

}  // namespace kestrova::plex
