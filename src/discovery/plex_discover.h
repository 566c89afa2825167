#pragma once
// Finding media servers for the Home screen: the SSDP search, the local machine and the
// addresses the user typed.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/discovery_records.h"

namespace kestrova {

inline constexpr std::uint16_t kPlexServerPort = 32400;
inline constexpr std::chrono::milliseconds kConnectionCheckTimeout{250};

// Whether a TCP connection to the port of the host opens; name look-up and connection together
// take at most 250 ms.
bool tcp_port_open(std::string_view host, std::uint16_t port = kPlexServerPort);

// What a typed address stands for: the host and port that are checked and the address the record
// gets, which names that same port. The scheme ("http://" or "https://", any letter case, once)
// is kept in lower case, "http://" when none is typed; the port is the typed one, else 32400; a
// trailing "/" stays. None for a blank hint, a host that is no IP literal or host name, a port
// that is not a number from 1 to 65535, and anything after the address but "/".
struct HintTarget {
  std::string host;
  std::uint16_t port = kPlexServerPort;
  std::string address;
};
std::optional<HintTarget> read_hint(std::string_view hint);

// The SSDP records, then "Local Plex" when the local machine answers, then one record per hint
// that answers; ordered by address, one record per address. Never fails.
std::vector<DiscoveredServer> plex_discover(const std::optional<std::vector<std::string>>& hints);

}  // namespace kestrova
