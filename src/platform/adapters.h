#pragma once
// The computer's network adapters and their unicast addresses, as the system lists them. The
// subnet scan builds its host list from them; tests hand it a list of their own instead.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace kestrova {

enum class AddressFamily { ipv4, ipv6 };

struct AdapterAddress {
  AddressFamily family = AddressFamily::ipv4;
  // Network byte order; an IPv4 address uses the first four bytes.
  std::array<std::uint8_t, 16> bytes{};
};

struct NetworkAdapter {
  std::string name;
  std::vector<AdapterAddress> addresses;  // in the order the system lists them
};

class NetworkAdapterSource {
 public:
  virtual ~NetworkAdapterSource() = default;
  // Every adapter in the system's order. Fails with the system's text when the query fails.
  virtual Result<std::vector<NetworkAdapter>> adapters() const = 0;
};

// The running system's adapters.
const NetworkAdapterSource& system_network_adapters();

// An IPv4 address from its four octets, for lists made by hand.
inline AdapterAddress ipv4_address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  AdapterAddress address;
  address.bytes[0] = a;
  address.bytes[1] = b;
  address.bytes[2] = c;
  address.bytes[3] = d;
  return address;
}

}  // namespace kestrova
