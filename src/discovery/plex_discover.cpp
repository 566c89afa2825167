#include "discovery/plex_discover.h"

#include "core/host_text.h"
#include "core/net_sockets.h"
#include "core/unicode_text.h"
#include "discovery/ssdp.h"

namespace kestrova {

bool tcp_port_open(std::string_view host, std::uint16_t port) {
  return tcp_connects(host, port, kConnectionCheckTimeout);
}

std::optional<HintTarget> read_hint(std::string_view raw) {
  const std::string_view hint = trim_white_space(raw);
  if (hint.empty()) return std::nullopt;

  // The scheme once, in any letter case: "HTTP://x" is the host x, "http://http://x" has none.
  std::string_view scheme = "http://";
  std::string_view rest = hint;
  for (std::string_view s : {"http://", "https://"}) {
    if (to_lower_ascii(rest.substr(0, s.size())) == s) {
      scheme = s;
      rest.remove_prefix(s.size());
      break;
    }
  }
  const bool has_scheme = rest.size() < hint.size();

  // What follows the authority may only be the "/" a copied address ends with: a path would make
  // every request of the media-server client miss.
  const std::string_view authority = rest.substr(0, rest.find('/'));
  const std::string_view slashes = rest.substr(authority.size());
  if (slashes.find_first_not_of('/') != std::string_view::npos) return std::nullopt;

  HintTarget target;
  std::string_view host = authority;
  std::string_view port_text;
  if (!has_scheme && classify_host(authority) == HostKind::Ipv6) {
    // A bare IPv6 literal: its colons are no port.
  } else if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
    if (port_text.empty()) return std::nullopt;
  }
  if (!is_valid_host(host)) return std::nullopt;
  if (!port_text.empty()) {
    auto port = parse_port(port_text);
    if (!port) return std::nullopt;
    target.port = *port;
  }
  target.host = std::string(bare_host(host));
  // The address names the port that was checked, so the server is reached where it answered.
  target.address = std::string(scheme) + url_host(host) + ":" +
                   (port_text.empty() ? std::to_string(kPlexServerPort) : std::string(port_text)) + std::string(slashes);
  return target;
}

std::vector<DiscoveredServer> plex_discover(const std::optional<std::vector<std::string>>& hints) {
  std::vector<DiscoveredServer> servers = ssdp_search();
  if (tcp_port_open("127.0.0.1") || tcp_port_open("localhost")) {
    servers.push_back(DiscoveredServer{"Local Plex", "http://localhost:32400", std::nullopt, true});
  }
  if (hints) {
    for (const auto& hint : *hints) {
      auto target = read_hint(hint);
      if (!target || !tcp_port_open(target->host, target->port)) continue;
      servers.push_back(DiscoveredServer{"Plex (" + target->host + ")", target->address, std::nullopt, std::nullopt});
    }
  }
  order_servers_by_address(servers);
  return servers;
}

}  // namespace kestrova
