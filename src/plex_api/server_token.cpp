/*
 * Finds a server's own access token in the account service's resource list and asks the server's
 * library list again with it. The lookup matches the server by one base address; the retry tries
 * each base with the found token. Neither function keeps anything between calls, and both answer
 * none instead of failing.
 */
#include "plex_api/server_token.h"

#include "core/http_client.h"
#include "core/json_text.h"
#include "core/secret_text.h"
#include "core/unicode_text.h"
#include "core/url_text.h"
#include "plex_api/request_basics.h"
#include "plex_auth/account_service.h"

namespace kestrova::plex {
namespace {

std::string comparable(std::string_view address) {
  while (address.ends_with('/')) address.remove_suffix(1);
  return to_lower_ascii(address);
}

}  // namespace

std::optional<std::string> lookup_server_access_token(std::string_view first_base, const std::string& token,
                                                      std::string_view client_id, std::chrono::milliseconds timeout) {
  const std::string base = comparable(first_base);
  const AccountServiceSettings service = account_service_settings();
  http::Request request;
  request.url = service.service_address + "/api/v2/resources?includeHttps=1&includeRelay=1";
  // Checked before anything is sent: a service address on plain http gives none, and the user's
  // token does not leave this function.
  if (!request.url.starts_with("https://")) return std::nullopt;  // the token goes to the service over TLS only
  apply_plex_headers(request.headers, client_id);
  request.headers.push_back({"X-Plex-Token", token});
  request.headers.push_back({"Accept", "application/json"});
  request.timeout = timeout;
  request.ca_file = service.ca_file.value_or("");
  auto answer = http::perform(request);
  // Any failure here, a refused connection as much as a 401, is folded into none, so the caller
  // cannot tell them apart.
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  auto resources = parse_json_document(body_text(*answer));
  if (!resources || !resources->is_array()) return std::nullopt;
  for (const auto& resource : *resources) {
    if (!resource.is_object()) continue;
    auto product = resource.find("product");
    // Only media-server resources count; other devices of the account are skipped even when one
    // has a matching address.
    if (product == resource.end() || *product != "Plex Media Server") continue;
    auto access_token = resource.find("accessToken");
    bool has_token = access_token != resource.end() && access_token->is_string();
    auto connections = resource.find("connections");
    if (connections == resource.end() || !connections->is_array()) continue;
    for (const auto& connection : *connections) {
      if (!connection.is_object()) continue;
      auto uri = connection.find("uri");
      if (uri == connection.end() || !uri->is_string() || uri->get_ref<const std::string&>().empty()) continue;
      // A suffix test: a connection address that equals the base or ends with it matches, and the
      // first such connection of the first matching resource decides.
      if (!comparable(uri->get_ref<const std::string&>()).ends_with(base)) continue;
      // A matching connection of a resource without a string token returns nothing; the search
      // goes on with the next connection and resource.
      if (has_token) {
        remember_secret(access_token->get_ref<const std::string&>());
        return access_token->get<std::string>();
      }
    }
  }
  return std::nullopt;
}

std::optional<std::vector<LibrarySection>> retry_with_server_token(const std::vector<std::string>& bases,
                                                                   const std::string& server_token,
                                                                   std::string_view client_id,
                                                                   std::chrono::milliseconds timeout,
                                                                   const std::string& ca_file) {
  for (const auto& base : bases) {
    // Both spellings of the path are tried on each base, in this order, before the next base.
    for (const char* path : {"/library/sections?X-Plex-Token=", "/library/sections/?X-Plex-Token="}) {
      http::Request request;
      request.url = base + path + percent_encode(server_token);
      // The server token travels both in the query and in the X-Plex-Token header.
      request.headers = media_server_headers(client_id, server_token);
      request.user_agent = std::string(kUserAgent);
      request.timeout = timeout;
      request.ca_file = ca_file;
      auto answer = http::perform(request);
      // No answer, a non-2xx status or a body that is not JSON only moves on to the next URL; the
      // first parsed 2xx body decides the result.
      if (!answer || answer->status < 200 || answer->status > 299) continue;
      auto value = parse_json_document(body_text(*answer));
      if (!value) continue;
      return sections_from_directory_array(*value);
    }
  }
  return std::nullopt;
}

}  // namespace kestrova::plex
