/*
 * Builds the second header set, sends single GETs with it and reads their answers for the blocking
 * fallback. `fetch_library_sections` walks its URL list with `blocking_plex_get`, which turns a
 * transport failure or a status of 400 or more into a failure, so the loop moves on to the next
 * URL. The first answer that arrives decides the result: it is read as JSON or as XML depending on
 * its Content-Type. A status below 400 that is not a 2xx still counts as that first answer.
 */
#include "plex_api/blocking_requests.h"

#include "core/app_identity.h"
#include "core/json_text.h"
#include "core/unicode_text.h"
#include "platform/host_name.h"
#include "platform/os_name.h"
#include "plex_api/request_basics.h"

namespace kestrova::plex {

std::string device_host_name() {
  auto name = computer_host_name();
  // When the host name cannot be read, the fixed name "LocalHost" is sent instead.
  return name ? *name : std::string("LocalHost");
}

http::Headers blocking_media_server_headers(std::string_view client_id, const std::optional<std::string>& token) {
  http::Headers headers = {
      {"Accept", "application/json, application/xml;q=0.9"},
      {"Accept-Encoding", "identity"},
      {"Connection", "close"},
      {"User-Agent", kUserAgent},
      {"X-Plex-Product", std::string(kProduct)},
      // The application's version, not the kHeaderVersion of the other header set.
      {"X-Plex-Version", kAppVersion},
      {"X-Plex-Client-Identifier", std::string(client_id)},
      {"X-Plex-Platform", std::string(kOsName)},
      {"X-Plex-Device", std::string(kOsName)},
      {"X-Plex-Device-Name", device_host_name()},
  };
  // Appended only when a token is given, so it stays the last header; an empty token still adds
  // the header.
  if (token) headers.push_back({"X-Plex-Token", *token});
  return headers;
}

Result<http::Response> blocking_plex_get(const BlockingSettings& settings, const std::string& url,
                                         std::string_view client_id, const std::optional<std::string>& token) {
  http::Request request;
  request.url = url;
  request.headers = blocking_media_server_headers(client_id, token);
  request.timeout = settings.timeout;
  request.ca_file = settings.ca_file;
  // Listing the token as a secret lets `redact_request_text` hide it in the failure text below,
  // where the URL may carry it in its query.
  if (token) request.secrets.push_back(*token);
  auto answer = http::perform(request);
  if (!answer) return fail(answer.error().text);
  // Only statuses from 400 up become failures; 1xx to 3xx answers are handed back as responses for
  // the caller to judge.
  if (answer->status >= 400) {
    return fail("HTTP " + http::status_text(answer->status) + " from " + http::redact_request_text(url, request.secrets));
  }
  return std::move(*answer);
}

bool declares_json(const http::Response& response) {
  // A missing Content-Type reads as "" and so counts as not JSON; lower-casing makes
  // "Application/JSON; charset=utf-8" match.
  return to_lower_ascii(response.header("Content-Type").value_or("")).find("application/json") != std::string::npos;
}

Result<std::string> blocking_body_text(const http::Response& response) {
  // The 10 MiB cap applies only to this text path; the JSON branch of `fetch_library_sections`
  // calls `body_text` directly. A body of 10485761 bytes fails here.
  if (response.body.size() > kBlockingTextLimit) {
    return fail("the answer is larger than " + std::to_string(kBlockingTextLimit) + " bytes");
  }
  return body_text(response);
}

Result<std::vector<LibrarySection>> fetch_library_sections(const std::vector<std::string>& urls,
                                                           const std::optional<std::string>& token,
                                                           std::string_view client_id,
                                                           const BlockingSettings& settings) {
  // An empty URL list fails with this text; otherwise it holds the failure of the latest URL
  // tried.
  std::string last_failure = "no URL to try";
  for (const auto& url : urls) {
    auto answer = blocking_plex_get(settings, url, client_id, token);
    if (!answer) {
      last_failure = answer.error();
      continue;
    }
    // The first answer is final: if it does not parse, the function fails at once rather than
    // trying the next URL.
    if (declares_json(*answer)) {
      auto value = parse_json_document(body_text(*answer));
      if (!value) return fail("read json error: " + value.error());
      return sections_from_directory_array(*value);
    }
    auto text = blocking_body_text(*answer);
    if (!text) return fail("read body error: " + text.error());
    return parse_directory_start_tags_xml(*text);
  }
  return fail(last_failure);
}

}  // namespace kestrova::plex
