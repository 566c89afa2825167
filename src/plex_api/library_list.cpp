/*
 * Lists the server's library sections. It tries each base's "/library/sections" with and without a
 * trailing slash, using its own header order, and takes the first answer of any status. If no URL
 * answers at all, the same URLs go to the blocking `fetch_library_sections`. A 401 with a token
 * tries a server access token through `lookup_server_access_token` and `retry_with_server_token`,
 * and any other non-2xx status fails. A JSON listing becomes sections through
 * `section_from_json_entry`, and each section without location paths asks `fetch_section_roots`
 * for its roots, one section at a time. A non-JSON body is read as XML.
 */
#include "plex_api/library_list.h"

#include "core/http_client.h"
#include "core/json_text.h"
#include "core/url_text.h"
#include "logging/error_log.h"
#include "plex_api/blocking_requests.h"
#include "plex_api/request_basics.h"
#include "plex_api/server_token.h"

namespace kestrova::plex {
namespace {

constexpr std::string_view kComponent = "list_libraries";

// "" without a token, "?X-Plex-Token=<encoded>" with one (an empty token included).
std::string token_suffix(const std::optional<std::string>& token) {
  // The token is percent-encoded for the query; an empty token still gives "?X-Plex-Token=".
  return token ? "?X-Plex-Token=" + percent_encode(*token) : std::string();
}

http::Request list_request(const std::string& url, http::Headers headers, const std::optional<std::string>& token,
                           const LibraryListSettings& settings) {
  http::Request request;
  request.url = url;
  request.headers = std::move(headers);
  request.user_agent = std::string(kUserAgent);
  request.timeout = settings.timeout;
  request.ca_file = settings.ca_file;
  // Listed as a secret so `redact_request_text` can hide it when a failure text shows the URL.
  if (token) request.secrets.push_back(*token);
  return request;
}

bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace

// Failed and non-2xx requests are skipped silently. The first 2xx answer ends the search, even
// when neither its JSON nor its XML yields a root, and an empty list comes back only when no URL
// answers 2xx.
std::vector<std::string> fetch_section_roots(const std::vector<std::string>& bases, std::string_view key,
                                             const std::optional<std::string>& token, std::string_view client_id,
                                             const LibraryListSettings& settings) {
  for (const auto& base : bases) {
    const std::string section = base + "/library/sections/" + std::string(key);
    // For key "3": "<base>/library/sections/3?X-Plex-Token=…" then
    // "<base>/library/sections/3/?X-Plex-Token=…".
    for (const std::string& url : {section + token_suffix(token), section + "/" + token_suffix(token)}) {
      auto answer = http::perform(list_request(url, media_server_headers(client_id, token), token, settings));
      if (!answer || !is_success(answer->status)) continue;
      std::string text = body_text(*answer);
      if (auto value = parse_json_document(text)) {
        if (auto roots = section_roots_from_json(*value)) return *roots;
      }
      // Valid JSON without roots also reaches the XML reader, which gets the same text.
      return parse_section_roots_xml(text);
    }
  }
  return {};
}

Result<std::vector<LibrarySection>> list_libraries(const std::string& server, const std::optional<std::string>& token,
                                                   const LibraryListSettings& settings) {
  auto log = [&](const std::string& message) {
    append_error_log("ERROR", kComponent, message, nlohmann::json{{"server", server}});
  };
  const std::vector<std::string> bases = base_url_candidates(server);
  std::vector<std::string> urls;
  for (const auto& base : bases) {
    // For each base, the listing without and then with a trailing slash, each carrying the token
    // query when there is a token.
    urls.push_back(base + "/library/sections" + token_suffix(token));
    urls.push_back(base + "/library/sections/" + token_suffix(token));
  }
  auto client_id = client_identifier();
  if (!client_id) return fail(client_id.error());

  // The list's own header order: the token before the second Accept.
  http::Headers headers;
  apply_plex_headers(headers, *client_id);
  if (token) headers.push_back({"X-Plex-Token", *token});
  headers.push_back({"Accept", "application/json, application/xml;q=0.9"});
  headers.push_back({"Accept-Encoding", "identity"});
  headers.push_back({"Connection", "close"});

  std::optional<http::Response> answer;
  std::string last_failure;
  for (const auto& url : urls) {
    http::Request request = list_request(url, headers, token, settings);
    auto result = http::perform(request);
    // Any answer, whatever its status, ends the loop; only transport failures move on to the next
    // URL.
    if (result) {
      answer = std::move(*result);
      break;
    }
    if (result.error().kind == http::FailureKind::TooLarge) {  // an answer came and cannot be held
      std::string message = "Failed to read response text: " + result.error().text;
      log(message);
      return fail(message);
    }
    // Each transport failure is logged; only the last one is kept for the final message.
    last_failure = result.error().text + " @ " + http::redact_request_text(url, request.secrets);
    log(last_failure);
  }

  if (!answer) {
    // The blocking fallback gets the same URLs, token query included, with its own time-out.
    auto sections = fetch_library_sections(urls, token, *client_id, {settings.blocking_timeout, settings.ca_file});
    if (sections) return sections;
    std::string message = "libraries request error: " + last_failure + " | " + std::string(kBlockingClientName) +
                          " fallback also failed";
    log(message);
    return fail(message);
  }

  const std::string body = body_text(*answer);
  // Only the first base is asked for a server token. If the lookup or the retry fails, control
  // falls through to the status check below, which then fails with the 401 text.
  if (answer->status == 401 && token) {
    if (auto server_token = lookup_server_access_token(bases.front(), *token, *client_id, settings.lookup_timeout)) {
      if (auto sections = retry_with_server_token(bases, *server_token, *client_id, settings.timeout, settings.ca_file)) {
        return *sections;
      }
    }
  }
  if (!is_success(answer->status)) {
    // The failure text carries the whole body after the status.
    std::string message = "HTTP " + http::status_text(answer->status) + ": " + body;
    log(message);
    return fail(message);
  }

  auto value = parse_json_document(body);
  // Each level is checked before it is indexed, so a body without MediaContainer or Directory goes
  // to the XML reader.
  if (value && value->is_object() && value->contains("MediaContainer") && (*value)["MediaContainer"].is_object() &&
      (*value)["MediaContainer"].contains("Directory")) {
    const auto& directory = (*value)["MediaContainer"]["Directory"];
    std::vector<LibrarySection> sections;
    auto add = [&](const nlohmann::json& entry) {
      auto section = section_from_json_entry(entry);
      // An entry that `section_from_json_entry` rejects is dropped without a failure.
      if (!section) return;
      section->roots = location_paths_from_json(entry);
      // Costs extra requests for every section whose entry lists no locations.
      if (section->roots.empty()) section->roots = fetch_section_roots(bases, section->key, token, *client_id, settings);
      sections.push_back(std::move(*section));
    };
    if (directory.is_array()) {
      for (const auto& entry : directory) add(entry);
    } else {
      // A Directory given as a single object is read as one entry.
      add(directory);
    }
    return sections;
  }
  auto sections = parse_library_sections_xml(body);
  // An XML body with no sections fails, and the message holds the whole body; an empty JSON
  // Directory array, by contrast, gives an empty list.
  if (sections.empty()) return fail("Failed to parse libraries from response. Response: " + body);
  return sections;
}

}  // namespace kestrova::plex
