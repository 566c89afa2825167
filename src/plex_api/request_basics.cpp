/*
 * Shared request plumbing for a media server: the client identifier, the identifying headers, the
 * scheme candidates for an address, and a GET that walks a list of URLs. get_successful_body
 * chains these in order: client_identifier, then get_with_fallback over the given URLs with
 * media_server_headers, then successful_body_text, which turns a non-2xx status into an error.
 * Body text is always made valid UTF-8, lossily when needed.
 */
#include "plex_api/request_basics.h"

#include <mutex>

#include "core/json_text.h"
#include "core/secret_text.h"
#include "core/url_text.h"
#include "platform/random_bytes.h"
#include "platform/os_name.h"
#include "plex_auth/login_state.h"

namespace kestrova::plex {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

// One random identifier per process, used whenever the sign-in state holds none.
const std::string& process_client_identifier() {
  static const std::string id = platform::random_uuid_v4();  // made once, under the language's one-time guard
  return id;
}

}  // namespace

Result<std::string> client_identifier() {
  // The sign-in state's identifier wins, so requests made after sign-in carry the identifier
  // stored with it. The lock is held only while the value is copied out.
  auto from_sign_in = login_state_slot().with_lock([](LoginStateSlot::Held& held) -> Result<std::optional<std::string>> {
    if (held.damaged) return fail("internal error: the sign-in state was left damaged by a failed update");
    if (!held.state) return std::optional<std::string>{};
    return std::optional<std::string>(held.state->client_id);
  });
  if (!from_sign_in) return fail(from_sign_in.error());
  if (*from_sign_in) return std::move(**from_sign_in);
  return process_client_identifier();
}

void apply_plex_headers(http::Headers& headers, std::string_view client_id) {
  headers.push_back({"X-Plex-Client-Identifier", std::string(client_id)});
  headers.push_back({"X-Plex-Product", std::string(kProduct)});
  headers.push_back({"X-Plex-Version", std::string(kHeaderVersion)});
  headers.push_back({"X-Plex-Device-Name", std::string(kProduct)});
  headers.push_back({"X-Plex-Device", std::string(kProduct)});
  headers.push_back({"X-Plex-Platform", std::string(kOsName)});
  headers.push_back({"X-Plex-Platform-Version", std::string(kHeaderVersion)});
  headers.push_back({"X-Plex-Provides", "controller"});
  headers.push_back({"Accept", "application/json"});
}

http::Headers media_server_headers(std::string_view client_id, const std::optional<std::string>& token) {
  http::Headers headers;
  apply_plex_headers(headers, client_id);
  headers.push_back({"Accept", "application/json, application/xml;q=0.9"});
  headers.push_back({"Accept-Encoding", "identity"});
  headers.push_back({"Connection", "close"});
  if (token) headers.push_back({"X-Plex-Token", *token});
  return headers;
}

std::vector<std::string> scheme_candidates(std::string_view address) {
  if (address.starts_with(kHttps)) return {std::string(address)};
  if (address.starts_with(kHttp)) {
    std::string rest(address.substr(kHttp.size()));
    return {std::string(address), std::string(kHttps) + rest};
  }
  return {std::string(kHttp) + std::string(address), std::string(kHttps) + std::string(address)};
}

std::vector<std::string> base_url_candidates(std::string_view server) {
  while (server.ends_with('/')) server.remove_suffix(1);
  return scheme_candidates(server);
}

std::string paging_query(std::uint64_t start, std::uint64_t size) {
  // Example: (0, 50) gives "X-Plex-Container-Start=0&X-Plex-Container-Size=50", with no leading
  // "?" or "&". token_query, by contrast, starts with "&" and so must follow an existing query.
  return "X-Plex-Container-Start=" + std::to_string(start) + "&X-Plex-Container-Size=" + std::to_string(size);
}

std::string token_query(std::string_view token) { return "&X-Plex-Token=" + percent_encode(token); }

Result<http::Response> get_with_fallback(const std::vector<std::string>& urls, std::string_view client_id,
                                         const std::optional<std::string>& token, const FallbackSettings& settings) {
  std::optional<std::string> last_failure;
  for (const auto& url : urls) {
    http::Request request;
    request.url = url;
    request.headers = media_server_headers(client_id, token);
    request.user_agent = std::string(kUserAgent);
    request.timeout = settings.timeout;
    request.connect_timeout = settings.connect_timeout;
    request.ca_file = settings.ca_file;
    auto answer = http::perform(request);
    // Any answer that arrived is returned whatever its status, so a 401 or 404 from the first URL
    // ends the walk; only transport failures move on to the next URL.
    if (answer) return std::move(*answer);
    switch (answer.error().kind) {
      // An internal client failure is not tied to one address, so it ends the walk.
      case http::FailureKind::Internal:
        return fail("http client error: " + answer.error().text);
      case http::FailureKind::TooLarge:  // an answer came; trying the next URL would fetch it again
        return fail(answer.error().text);
      default:
        last_failure = answer.error().text;
    }
  }
  // Empty urls give this bare text; otherwise only the last failure's text is kept.
  if (!last_failure) return fail("all attempts failed");
  return fail("all attempts failed: " + *last_failure);
}

std::string body_text(const http::Response& response) { return to_utf8_lossy(response.body); }

std::string take_body_text(http::Response& response) {
  // Valid UTF-8 is moved out without a copy, which leaves the response body unspecified; anything
  // else is converted.
  if (is_valid_utf8(response.body)) return std::move(response.body);
  return to_utf8_lossy(response.body);
}

Result<std::string> successful_body_text(const http::Response& response) {
  // The body is converted before the status check, so the error text is valid UTF-8 too.
  std::string body = body_text(response);
  if (response.status < 200 || response.status > 299) {
    // A proxy's or server's error page may echo the request line with its token.
    return fail("HTTP " + http::status_text(response.status) + ": " + redact_secrets(body));
  }
  return body;
}

Result<std::string> get_successful_body(const std::vector<std::string>& urls,
                                        const std::optional<std::string>& token,
                                        const FallbackSettings& settings) {
  auto client_id = client_identifier();
  // A damaged sign-in state fails here, before any request is sent.
  if (!client_id) return fail(client_id.error());
  auto answer = get_with_fallback(urls, *client_id, token, settings);
  if (!answer) return fail(answer.error());
  return successful_body_text(*answer);
}

}  // namespace kestrova::plex
