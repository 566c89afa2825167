#pragma once
// The pieces every media-server request is built from: the client identifier, the identification
// headers, the base addresses to try for one server, the paging and token query pieces, and the
// GET that tries a list of URLs one after the other and returns the first answer.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_identity.h"
#include "core/http_client.h"
#include "core/result.h"

namespace kestrova::plex {

inline constexpr std::string_view kProduct = kProductName;
inline constexpr std::string_view kHeaderVersion = "1.0.0";  // X-Plex-Version, X-Plex-Platform-Version
inline const std::string kUserAgent = std::string(kProduct) + "/" + kAppVersion;

// The identifier this installation sends as X-Plex-Client-Identifier: the sign-in state's while
// one exists, otherwise one made once per process (a version-4 UUID, never stored). Fails only
// when an earlier holder of the sign-in state's lock failed part-way through an update.
Result<std::string> client_identifier();

// Appends the identification headers: X-Plex-Client-Identifier, -Product, -Version, -Device-Name,
// -Device, -Platform ("linux"), -Platform-Version, -Provides, and "Accept: application/json".
// Nothing else: no token, no User-Agent.
void apply_plex_headers(http::Headers& headers, std::string_view client_id);

// The whole header set of a media-server request: `apply_plex_headers`, a second Accept
// ("application/json, application/xml;q=0.9"), "Accept-Encoding: identity", "Connection: close",
// and X-Plex-Token with the token unchanged when there is one (an empty token sends an empty
// value).
http::Headers media_server_headers(std::string_view client_id, const std::optional<std::string>& token);

// The base addresses to try, trailing "/" removed: "http://" + address then "https://" + address
// for an address without a scheme (a scheme in capitals is no scheme); for "http://…" that and its
// "https://" form; for "https://…" that alone, so a token never travels in the clear when the user
// asked for TLS.
std::vector<std::string> base_url_candidates(std::string_view server);

// The same scheme rule on the address exactly as given (nothing trimmed).
std::vector<std::string> scheme_candidates(std::string_view address);

// "X-Plex-Container-Start=<start>&X-Plex-Container-Size=<size>", nothing before or after.
std::string paging_query(std::uint64_t start, std::uint64_t size);

// "&X-Plex-Token=" + the percent-encoded token.
std::string token_query(std::string_view token);

// How `get_with_fallback` sets up its requests. Tests shorten the time-outs and add their own
// certificate authority; the product uses the defaults.
struct FallbackSettings {
  std::chrono::milliseconds timeout{30'000};          // each request, start to complete body
  std::chrono::milliseconds connect_timeout{8'000};
  std::string ca_file;
};

// GETs each URL in order with `media_server_headers` and the User-Agent `kUserAgent` and
// returns the first answer, whatever its status. A URL that gets no answer (invalid, refused,
// TLS, time-out, a header value that cannot be sent) is remembered and the next one tried.
// Failures: "all attempts failed" (no URL), "all attempts failed: " + the last attempt's text,
// an answer larger than the body limit at once with the client's text, "http client error: " + text
// when the client cannot be set up. Texts never show the token.
Result<http::Response> get_with_fallback(const std::vector<std::string>& urls, std::string_view client_id,
                                         const std::optional<std::string>& token,
                                         const FallbackSettings& settings = {});

// An answer's body as text: invalid UTF-8 sequences become U+FFFD.
std::string body_text(const http::Response& response);
// The same, taking the body out of the answer: a valid one (nearly every one) is not copied.
std::string take_body_text(http::Response& response);

// The body text of an answer with a status from 200 to 299; any other status fails with
// "HTTP <code> <reason>: <body>" ("HTTP 401 Unauthorized: …").
Result<std::string> successful_body_text(const http::Response& response);

// The whole road of a simple read: the client identifier, `get_with_fallback` over `urls`, then
// `successful_body_text` of the first answer. Failures are theirs.
Result<std::string> get_successful_body(const std::vector<std::string>& urls,
                                        const std::optional<std::string>& token,
                                        const FallbackSettings& settings = {});

}  // namespace kestrova::plex
