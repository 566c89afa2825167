#pragma once
// The SSDP search for media servers: one M-SEARCH to the multicast group, replies read for a
// fixed time.
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "discovery/discovery_records.h"

namespace kestrova {

inline constexpr std::string_view kSsdpSearchRequest =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 1\r\n"
    "ST: urn:plex-media-server:device:1\r\n"
    "\r\n";

inline constexpr std::string_view kSsdpGroup = "239.255.255.250";
inline constexpr std::uint16_t kSsdpPort = 1900;
inline constexpr std::chrono::milliseconds kSsdpWait{1100};
inline constexpr std::size_t kSsdpReceiveBuffer = 2048;

// One reply datagram read as a server record; none when it has no usable location (an http or
// https URL with a valid host, nothing else, so no host can plant another kind of address).
std::optional<DiscoveredServer> read_ssdp_reply(std::string_view datagram);

// Sends the search once and reads replies until the wait is over. A datagram that was cut short
// or yields no record is skipped and the wait goes on. Ordered by address, repeats dropped.
std::vector<DiscoveredServer> ssdp_search();

// Orders records by address (bytes, stable) and keeps the first of each address.
void order_servers_by_address(std::vector<DiscoveredServer>& servers);

}  // namespace kestrova
