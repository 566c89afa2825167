#pragma once
// The blocking fallback: when no request of the library list or of a section's content got a
// usable answer, the same URLs are tried once more with a second header set, in which the
// computer introduces itself by its host name. It runs on the calling thread until it returns.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.h"
#include "core/result.h"
#include "plex_api/library_sections.h"

namespace kestrova::plex {

// How error texts name this client ("… | blocking fallback also failed").
inline constexpr std::string_view kBlockingClientName = "blocking";
// A body read as text may be this long; a JSON body only the client's own limit.
inline constexpr std::size_t kBlockingTextLimit = 10u * 1024 * 1024;

struct BlockingSettings {
  std::chrono::milliseconds timeout{30'000};  // each request, connecting until the body is read
  std::string ca_file;                        // tests only
};

// The computer's host name, "LocalHost" when it cannot be read.
std::string device_host_name();

// Accept, Accept-Encoding, Connection, User-Agent `kUserAgent`, X-Plex-Product, X-Plex-Version
// (the application's `kAppVersion`), X-Plex-Client-Identifier, X-Plex-Platform, X-Plex-Device (the
// platform too), X-Plex-Device-Name (the host name) and X-Plex-Token when there is a token, in this order.
http::Headers blocking_media_server_headers(std::string_view client_id, const std::optional<std::string>& token);

// One GET with those headers. An answer of status 400 or more is a failure like a transport
// failure: "HTTP 404 Not Found from <url>". Texts never show the token.
Result<http::Response> blocking_plex_get(const BlockingSettings& settings, const std::string& url,
                                         std::string_view client_id, const std::optional<std::string>& token);

// Whether the answer's Content-Type holds "application/json" (any letter case).
bool declares_json(const http::Response& response);

// The body as text (invalid UTF-8 replaced); a body over 10 MiB fails.
Result<std::string> blocking_body_text(const http::Response& response);

// The library list by the blocking client: the URLs in order until the first answer, then its
// sections from JSON (MediaContainer.Directory as an array) or from the `Directory` start tags of
// XML, all with empty roots. Fails when every URL failed, when a body declared JSON is not JSON,
// and when the body cannot be read as text.
Result<std::vector<LibrarySection>> fetch_library_sections(const std::vector<std::string>& urls,
                                                           const std::optional<std::string>& token,
                                                           std::string_view client_id,
                                                           const BlockingSettings& settings);

}  // namespace kestrova::plex
