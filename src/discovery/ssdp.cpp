#include "discovery/ssdp.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/host_text.h"
#include "core/json_text.h"
#include "core/net_sockets.h"
#include "core/unicode_text.h"

namespace kestrova {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An http or https URL whose authority is a valid host with an optional port, written in
// printable ASCII without blanks. A path may follow; it is not examined further.
bool is_server_location(std::string_view location) {
  for (char c : location) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  std::string lower = ascii_lower(location);
  std::size_t scheme_end = lower.starts_with("http://") ? 7 : lower.starts_with("https://") ? 8 : 0;
  if (scheme_end == 0) return false;
  std::string_view rest = location.substr(scheme_end);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority;
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      if (!parse_port(after.substr(1))) return false;
    }
  } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    if (!parse_port(authority.substr(colon + 1))) return false;
  }
  const HostKind kind = classify_host(host);
  if (kind == HostKind::Invalid) return false;
  // A bare IPv6 literal in a URL is no host: it must be in brackets.
  return kind != HostKind::Ipv6 || host.starts_with('[');
}

}  // namespace

std::optional<DiscoveredServer> read_ssdp_reply(std::string_view datagram) {
  const std::string text = to_utf8_lossy(datagram);
  std::optional<std::string> location, machine_identifier, name;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string lower = ascii_lower(line);
    std::optional<std::string>* target = nullptr;
    if (lower.starts_with("location:")) target = &location;
    else if (lower.starts_with("x-plex-machine-identifier:")) target = &machine_identifier;
    else if (lower.starts_with("x-plex-name:") || lower.starts_with("friendlyname:")) target = &name;
    if (target == nullptr) continue;
    *target = std::string(trim_white_space(line.substr(line.find(':') + 1)));
  }
  if (!location || !is_server_location(*location)) return std::nullopt;

  DiscoveredServer server;
  server.name = name && !name->empty() ? *name : "Plex Media Server";
  std::string_view address = *location;
  while (address.ends_with('/')) address.remove_suffix(1);
  server.address = std::string(address);
  server.machineIdentifier = machine_identifier;
  return server;
}

void order_servers_by_address(std::vector<DiscoveredServer>& servers) {
  // std::string compares bytes as unsigned, so this is the order of the UTF-8 bytes.
  std::stable_sort(servers.begin(), servers.end(),
                   [](const DiscoveredServer& a, const DiscoveredServer& b) { return a.address < b.address; });
  auto last = std::unique(servers.begin(), servers.end(),
                          [](const DiscoveredServer& a, const DiscoveredServer& b) { return a.address == b.address; });
  servers.erase(last, servers.end());
}

std::vector<DiscoveredServer> ssdp_search() {
  std::vector<DiscoveredServer> servers;
  auto socket = UdpSocket::bind_ipv4_any();
  if (!socket) return servers;
  // A failed send still waits: a reply may come from an earlier search of another program.
  (void)socket->send_to(kSsdpGroup, kSsdpPort, kSsdpSearchRequest);
  const auto deadline = std::chrono::steady_clock::now() + kSsdpWait;
  std::array<char, kSsdpReceiveBuffer> buffer;
  std::unordered_set<std::string> addresses;
  while (true) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!socket->set_receive_timeout(left)) break;
    auto length = socket->receive(buffer);
    if (!length) break;
    // A datagram larger than the buffer was cut by the kernel: skip it, keep waiting, so one
    // host cannot end the search for everyone.
    if (*length > buffer.size()) continue;
    if (servers.size() >= kSsdpRecordLimit) continue;
    auto server = read_ssdp_reply(std::string_view(buffer.data(), *length));
    if (server && addresses.insert(server->address).second) servers.push_back(std::move(*server));
  }
  order_servers_by_address(servers);
  return servers;
}

}  // namespace kestrova
