/*
 * Fetches one page of a section in two rounds over the same URL list. The first round uses the
 * regular client with `media_server_headers`, keeping the reason of each failed URL. If no URL
 * answers 2xx, the second round uses `blocking_plex_get` with its own header set. Round one picks
 * a reader by the body's first non-blank character (XML to `metadata_xml_json`, JSON to
 * `read_server_json`, else a JSON string), and round two picks one by Content-Type.
 * `fetch_show_episodes` leaves the URL walk to `get_successful_body` and reads its body the same
 * way, wrapping anything unreadable as {"_raw": body}.
 */
#include "plex_api/library_content.h"

#include "core/http_client.h"
#include "core/json_text.h"
#include "core/server_json.h"
#include "core/unicode_text.h"
#include "logging/error_log.h"
#include "plex_api/metadata_xml.h"

namespace kestrova::plex {
namespace {

constexpr std::string_view kComponent = "fetch_library_content";

bool is_success(int status) { return status >= 200 && status <= 299; }

JsonText text_of(const nlohmann::json& value) { return JsonText{to_compact_json(value)}; }

// An empty token adds no secret for redaction.
std::vector<std::string> secrets_of(const std::optional<std::string>& token) {
  if (token && !token->empty()) return {*token};
  return {};
}

// What a failed attempt is called in the final error text.
std::string failure_class(http::FailureKind kind) {
  switch (kind) {
    case http::FailureKind::Timeout: return "timeout";
    case http::FailureKind::Connect:
    case http::FailureKind::Tls: return "connect";
    case http::FailureKind::Send:
    case http::FailureKind::Receive: return "request";
    default: return "send error";
  }
}

}  // namespace

Result<JsonText> fetch_library_content(const std::string& server, const std::string& library_key,
                                             const std::optional<std::string>& token, std::uint64_t start,
                                             std::uint64_t size, const LibraryContentSettings& settings) {
  // Attached to every failure logged through `failed`.
  const nlohmann::json context = {{"server", server}, {"library_key", library_key}};
  auto failed = [&](std::string message) -> Result<JsonText> {
    append_error_log("ERROR", kComponent, message, context);
    return fail(std::move(message));
  };
  const std::vector<std::string> secrets = secrets_of(token);
  // With a token, it travels both in the query and, through `media_server_headers`, in the
  // headers; the paging text comes first.
  const std::string query = paging_query(start, size) + (token ? token_query(*token) : std::string());
  std::vector<std::string> urls;
  // Per base, "allLeaves" comes before "all"; with two bases that gives four URLs, in the order
  // allLeaves, all, allLeaves, all.
  for (const auto& base : base_url_candidates(server)) {
    urls.push_back(base + "/library/sections/" + library_key + "/allLeaves?" + query);
    urls.push_back(base + "/library/sections/" + library_key + "/all?" + query);
  }
  auto client_id = client_identifier();
  // This failure returns without an error-log entry, unlike those built by `failed`.
  if (!client_id) return fail(client_id.error());

  std::string last_failure;
  for (const auto& url : urls) {
    http::Request request;
    request.url = url;
    request.headers = media_server_headers(*client_id, token);
    request.user_agent = std::string(kUserAgent);
    request.timeout = settings.requests.timeout;
    request.connect_timeout = settings.requests.connect_timeout;
    request.ca_file = settings.requests.ca_file;
    request.secrets = secrets;
    auto answer = http::perform(request);
    if (!answer) {
      // An answer too large to hold came from a server that answers: no other URL would do better.
      if (answer.error().kind == http::FailureKind::TooLarge) return failed("read response error: " + answer.error().text);
      // Only the latest URL's reason is kept, for example "timeout @ <url with the token hidden>".
      last_failure = failure_class(answer.error().kind) + " @ " + http::redact_request_text(url, secrets);
      continue;
    }
    if (!is_success(answer->status)) {
      last_failure = "HTTP " + http::status_text(answer->status) + " @ " + http::redact_request_text(url, secrets);
      continue;
    }
    std::string body = take_body_text(*answer);
    std::string_view trimmed = trim_white_space(body);
    // The check ignores leading white space, but the full body is converted.
    if (trimmed.starts_with('<')) return metadata_xml_json(body);
    if (trimmed.starts_with('{') || trimmed.starts_with('[')) {
      auto value = read_server_json(trimmed);
      // A body that looks like JSON but does not parse ends the search at once and is logged.
      if (!value) return failed("JSON parse error: " + value.error());
      return value;
    }
    // Anything else, blank text included, is returned as one JSON string holding the whole body.
    return text_of(nlohmann::json(std::move(body)));
  }

  // Reached only when every first-round URL failed or answered non-2xx. Each blocking failure is
  // logged with its index and redacted URL but does not replace `last_failure`.
  for (std::size_t n = 0; n < urls.size(); ++n) {
    auto answer = blocking_plex_get(settings.blocking, urls[n], *client_id, token);
    if (!answer) {
      append_error_log("ERROR", kComponent, std::string(kBlockingClientName) + " error: " + answer.error(),
                       nlohmann::json{{"attempt", n}, {"url", http::redact_request_text(urls[n], secrets)}});
      continue;
    }
    if (!is_success(answer->status)) continue;  // an answer below 400 that is no success
    if (declares_json(*answer)) {
      auto value = read_server_json(body_text(*answer));
      // This failure and the read-body failure below are returned with `fail`, so they are not
      // logged.
      if (!value) return fail("read json error: " + value.error());
      return value;
    }
    auto text = blocking_body_text(*answer);
    if (!text) return fail("read body error: " + text.error());
    return text_of(nlohmann::json(std::move(*text)));
  }
  // The final text carries only the first round's last failure, with the blocking round summed up
  // by a fixed suffix.
  return failed("fetch_library_content failed: " + last_failure + " | " + std::string(kBlockingClientName) +
                " fallback also failed");
}

Result<JsonText> fetch_show_episodes(const std::string& server, const std::string& show_rating_key,
                                           const std::optional<std::string>& token, std::uint64_t start,
                                           std::uint64_t size, const FallbackSettings& settings) {
  const std::string paging = paging_query(start, size);
  std::vector<std::string> urls;
  for (const auto& base : base_url_candidates(server)) {
    const std::string leaves = base + "/library/metadata/" + show_rating_key + "/allLeaves";
    // With a token, each base first gets a paged URL with the token, then a token-only query;
    // `substr(1)` drops the first character of `token_query` so the token can follow "?" directly.
    if (token) {
      urls.push_back(leaves + "?" + paging + token_query(*token));
      urls.push_back(leaves + "?" + token_query(*token).substr(1));
    }
    urls.push_back(leaves + "?" + paging);
    urls.push_back(leaves);
  }
  // Any failure text from `get_successful_body` is passed on unchanged.
  auto read = get_successful_body(urls, token, settings);
  if (!read) return fail(read.error());
  std::string body = std::move(*read);
  std::string_view trimmed = trim_white_space(body);
  if (trimmed.starts_with('<')) return metadata_xml_json(body);
  if (trimmed.starts_with('{') || trimmed.starts_with('[')) {
    // JSON that does not parse is not an error here; it falls through to the "_raw" wrapping.
    if (auto value = read_server_json(trimmed)) return value;
  }
  return text_of(nlohmann::json{{"_raw", std::move(body)}});
}

}  // namespace kestrova::plex
