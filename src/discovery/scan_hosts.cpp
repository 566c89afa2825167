/*
 * Builds the host list that the subnet scan probes and bounds the scan's arguments.
 * resolve_scan_parameters clamps the arguments and then takes one of two lists: the caller's
 * hosts, trimmed by clean_host_list, or a list from build_scan_hosts. build_scan_hosts walks each
 * adapter's private IPv4 addresses and fills a HostListBuilder one /24 block at a time, then adds
 * the fallback router addresses. The builder drops repeated texts and reports when the limit is
 * reached, and that report stops every loop that feeds it.
 */
#include "discovery/scan_hosts.h"

#include <algorithm>
#include <unordered_set>

#include "core/unicode_text.h"

namespace kestrova {
namespace {

class HostListBuilder {
 public:
  explicit HostListBuilder(std::uint64_t limit) : limit_(limit) {}
  // False once the list is full: nothing more is to be added.
  bool add(std::string host) {
    // A repeat is not pushed but still reports whether room is left: with limit 3 and two hosts
    // listed, adding a third returns false.
    if (listed_.insert(host).second) hosts_.push_back(std::move(host));
    return hosts_.size() < limit_;
  }
  std::vector<std::string> take() { return std::move(hosts_); }

 private:
  std::uint64_t limit_;
  std::unordered_set<std::string> listed_;
  std::vector<std::string> hosts_;
};

bool is_private_ipv4(const AdapterAddress& address) {
  if (address.family != AddressFamily::ipv4) return false;
  const auto a = address.bytes[0], b = address.bytes[1];
  return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::string block_host(const AdapterAddress& address, unsigned last) {
  return std::to_string(address.bytes[0]) + "." + std::to_string(address.bytes[1]) + "." +
         std::to_string(address.bytes[2]) + "." + std::to_string(last);
}

// False once the list is full.
bool add_block(HostListBuilder& list, const AdapterAddress& address) {
  const int own = address.bytes[3];
  // For own number 1 this is {1,2,254,1,0,0,2,3}; dropping 0 and 255, sorting and removing repeats
  // leaves 1, 2, 3, 254.
  std::vector<int> candidates{1, 2, 254, own, std::max(own - 1, 0), std::max(own - 2, 0), std::min(own + 1, 255),
                              std::min(own + 2, 255)};
  std::erase_if(candidates, [](int x) { return x == 0 || x == 255; });
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (int x : candidates) {
    if (!list.add(block_host(address, x))) return false;
  }
  // The whole block follows. Its likely hosts are already listed, so the set skips them and they
  // add nothing.
  for (int k = 1; k <= 254; ++k) {
    if (!list.add(block_host(address, k))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> clean_host_list(const std::vector<std::string>& hosts) {
  std::vector<std::string> cleaned;
  for (const auto& host : hosts) {
    std::string_view trimmed = trim_white_space(host);
    if (!trimmed.empty()) cleaned.emplace_back(trimmed);
  }
  return cleaned;
}

std::vector<std::string> build_scan_hosts(std::uint64_t limit, const NetworkAdapterSource& adapters) {
  HostListBuilder list(limit);
  if (limit == 0) return list.take();
  if (auto listed = adapters.adapters()) {
    for (const auto& adapter : *listed) {
      for (const auto& address : adapter.addresses) {
        if (is_private_ipv4(address) && !add_block(list, address)) return list.take();
      }
    }
  }
  for (const char* fallback : {"192.168.0.1", "192.168.1.1", "10.0.0.1"}) {
    if (!list.add(fallback)) break;
  }
  return list.take();
}

ScanParameters resolve_scan_parameters(const ScanArguments& arguments, const NetworkAdapterSource& adapters) {
  ScanParameters p;
  p.timeout_ms = std::clamp<std::uint64_t>(arguments.timeout_ms.value_or(250), 50, 1500);
  const std::uint64_t limit = std::clamp<std::uint64_t>(arguments.max_hosts.value_or(256), 16, 512);
  p.include_https = arguments.include_https.value_or(true);
  p.port = arguments.port.value_or(32400);
  p.run_id = arguments.run_id;
  p.hosts = arguments.hosts ? clean_host_list(*arguments.hosts) : build_scan_hosts(limit, adapters);
  // Only the caller's cleaned list can be longer than the limit here, because a built list already
  // stops at it.
  if (p.hosts.size() > limit) p.hosts.resize(limit);
  return p;
}

}  // namespace kestrova
