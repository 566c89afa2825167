// Network adapters from getifaddrs. The list holds one entry per interface and address family;
// entries are grouped by interface name, in the order each name first appears (the kernel lists
// interfaces by index), keeping the order of the addresses within each interface.
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "core/system_error.h"
#include "platform/adapters.h"

namespace kestrova {
namespace {

struct IfaddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

class GetifaddrsAdapters final : public NetworkAdapterSource {
 public:
  Result<std::vector<NetworkAdapter>> adapters() const override {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return fail("failed to list network adapters: " + last_system_error_text());
    std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);

    std::vector<NetworkAdapter> result;
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
      const char* name = entry->ifa_name != nullptr ? entry->ifa_name : "";
      NetworkAdapter* adapter = nullptr;
      for (auto& known : result) {
        if (known.name == name) adapter = &known;
      }
      if (adapter == nullptr) adapter = &result.emplace_back(NetworkAdapter{name, {}});

      const sockaddr* address = entry->ifa_addr;
      if (address == nullptr) continue;
      AdapterAddress item;
      if (address->sa_family == AF_INET) {
        item.family = AddressFamily::ipv4;
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(item.bytes.data(), &v4->sin_addr, 4);
      } else if (address->sa_family == AF_INET6) {
        item.family = AddressFamily::ipv6;
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::memcpy(item.bytes.data(), &v6->sin6_addr, 16);
      } else {
        continue;  // link-layer entries carry no IP address
      }
      adapter->addresses.push_back(item);
    }
    return result;
  }
};

}  // namespace

const NetworkAdapterSource& system_network_adapters() {
  static const GetifaddrsAdapters source;
  return source;
}

}  // namespace kestrova
