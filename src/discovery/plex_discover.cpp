#include "discovery/plex_discover.h"

#include "core/host_text.h"
#include "core/net_sockets.h"
#include "discovery/ssdp.h"
#include "core/unicode_text.h"

namespace kestrova {

bool tcp_port_open(std::string_view host) { return tcp_connects(host, kPlexServerPort, kConnectionCheckTimeout); }

std::optional<HintTarget> read_hint(std::string_view raw) {
  const std::string_view hint = trim_white_space(raw);
  if (hint.empty()) return std::nullopt;
  const bool has_scheme = hint.starts_with("http://") || hint.starts_with("https://");

  std::string_view rest = hint;
  while (rest.starts_with("http://")) rest.remove_prefix(7);
  while (rest.starts_with("https://")) rest.remove_prefix(8);
  while (rest.ends_with('/')) rest.remove_suffix(1);

  HintTarget target;
  std::string_view host;
  if (!has_scheme && classify_host(rest) == HostKind::Ipv6 && !rest.starts_with('[')) {
    // A bare IPv6 literal: its colons are no port, and in a URL it goes in brackets.
    target.host = std::string(rest);
    target.address = "http://" + url_host(rest) + ":32400";
    return target;
  }
  if (rest.starts_with('[')) {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (!is_valid_host(host)) return std::nullopt;
  target.host = std::string(bare_host(host));
  if (has_scheme) {
    target.address = std::string(hint);
  } else {
    const bool names_port = hint.substr(host.size()).find(':') != std::string_view::npos;
    target.address = "http://" + std::string(hint) + (names_port ? "" : ":32400");
  }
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
      if (!target || !tcp_port_open(target->host)) continue;
      servers.push_back(DiscoveredServer{"Plex (" + target->host + ")", target->address, std::nullopt, std::nullopt});
    }
  }
  order_servers_by_address(servers);
  return servers;
}

}  // namespace kestrova
