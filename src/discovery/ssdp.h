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
// How many distinct addresses one search keeps: far more servers than any home holds, and few
// enough that a flood of replies leaves the answer small and the page's list usable.
inline constexpr std::size_t kSsdpRecordLimit = 256;

// One reply datagram read as a server record; none when it has no usable location (an http or
// https URL with a valid host, nothing else, so no host can plant another kind of address).
std::optional<DiscoveredServer> read_ssdp_reply(std::string_view datagram);

// Sends the search once and reads replies until the wait is over. A datagram that was cut short
// or yields no record is skipped and the wait goes on. A reply whose address is already kept
// adds nothing (the first stays); once `kSsdpRecordLimit` addresses are kept, the replies are
// still read until the wait is over but no longer looked at. Ordered by address.
std::vector<DiscoveredServer> ssdp_search();

// Orders records by address (bytes, stable) and keeps the first of each address.
void order_servers_by_address(std::vector<DiscoveredServer>& servers);

}  // namespace kestrova
