/*
 * Tests build_scan_hosts, which lists the IPv4 hosts to probe from the private addresses of
 * network adapters, and resolve_scan_parameters, which bounds a scan's timeout and host count and
 * picks its hosts. A fake adapter source returns fixed adapters or an error. Each private block is
 * listed with its likely hosts first, then the rest of the block, and after all blocks come the
 * fallback gateways not yet listed, with the whole list cut at the given limit.
 */
#include <gtest/gtest.h>

#include "discovery/scan_hosts.h"

using namespace kestrova;

namespace {

class FakeAdapters final : public NetworkAdapterSource {
 public:
  explicit FakeAdapters(std::vector<NetworkAdapter> adapters) : adapters_(std::move(adapters)) {}
  // A source whose adapters() fails, to show that a failure counts as having no adapters.
  static FakeAdapters failing() {
    FakeAdapters f({});
    f.fails_ = true;
    return f;
  }
  Result<std::vector<NetworkAdapter>> adapters() const override {
    if (fails_) return fail("failed to list network adapters: Operation not permitted (os error 1)");
    return adapters_;
  }

 private:
  std::vector<NetworkAdapter> adapters_;
  bool fails_ = false;
};

// An IPv6 address on an adapter, which the host list ignores.
AdapterAddress ipv6_address() {
  AdapterAddress a;
  a.family = AddressFamily::ipv6;
  a.bytes[0] = 0xfe;
  a.bytes[1] = 0x80;
  a.bytes[15] = 1;
  return a;
}

std::vector<std::string> block(const std::string& prefix, std::vector<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back(prefix + std::to_string(n));
  return out;
}

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Inclusive on both ends.
std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

}  // namespace

TEST(ScanHosts, OneAdapterGivesLikelyHostsFirstThenItsBlockThenFallbacks) {
  FakeAdapters adapters({{"eth0", {ipv6_address(), ipv4_address(192, 168, 1, 37)}}});
  auto hosts = build_scan_hosts(256, adapters);
  auto expected = concat({block("192.168.1.", {1, 2, 35, 36, 37, 38, 39, 254}), block("192.168.1.", range(3, 34)),
                          block("192.168.1.", range(40, 253)), {"192.168.0.1", "10.0.0.1"}});
  EXPECT_EQ(hosts, expected);
  EXPECT_EQ(hosts.size(), 256u);
}

TEST(ScanHosts, SecondAdapterFillsUpToTheLimit) {
  FakeAdapters adapters({{"eth0", {ipv4_address(192, 168, 1, 37)}}, {"wlan0", {ipv4_address(10, 0, 5, 2)}}});
  auto first_block = concat({block("192.168.1.", {1, 2, 35, 36, 37, 38, 39, 254}), block("192.168.1.", range(3, 34)),
                             block("192.168.1.", range(40, 253))});
  // At 256, the first block's 254 hosts leave room only for the second block's first two, and for
  // no fallbacks.
  EXPECT_EQ(build_scan_hosts(256, adapters), concat({first_block, {"10.0.5.1", "10.0.5.2"}}));

  // At 512 the count is 254 + 254 + 2 fallbacks = 510. For own address .2 the likely hosts are .1
  // to .4 and .254.
  auto all = build_scan_hosts(512, adapters);
  EXPECT_EQ(all, concat({first_block, block("10.0.5.", {1, 2, 3, 4, 254}), block("10.0.5.", range(5, 253)),
                         {"192.168.0.1", "10.0.0.1"}}));
  EXPECT_EQ(all.size(), 510u);
}

TEST(ScanHosts, CandidatesAtTheEdgesOfTheBlock) {
  struct Case {
    int own;
    std::vector<int> first;
  };
  // own - 2 to own + 2 are kept only within 1 to 254, and 255 and 0 are themselves left out. Each
  // block's 254 hosts plus three fallbacks make 257.
  const Case cases[] = {{1, {1, 2, 3, 254}}, {254, {1, 2, 252, 253, 254}}, {255, {1, 2, 253, 254}}, {0, {1, 2, 254}}};
  for (const auto& c : cases) {
    FakeAdapters adapters({{"eth0", {ipv4_address(10, 1, 2, static_cast<std::uint8_t>(c.own))}}});
    auto hosts = build_scan_hosts(512, adapters);
    ASSERT_GE(hosts.size(), c.first.size());
    EXPECT_EQ(std::vector<std::string>(hosts.begin(), hosts.begin() + static_cast<long>(c.first.size())),
              block("10.1.2.", c.first))
        << c.own;
    EXPECT_EQ(hosts.size(), 254u + 3u) << c.own;
  }
}

TEST(ScanHosts, OnlyPrivateAddressesCountAndOneBlockIsSweptOnce) {
  // None of these counts as private: 172.32 and 192.169 lie just outside the private ranges, and
  // loopback, link-local, public and IPv6 addresses are skipped, leaving only the three fallbacks.
  FakeAdapters public_only({{"eth0",
                             {ipv4_address(172, 32, 0, 5), ipv4_address(192, 169, 1, 5), ipv4_address(127, 0, 0, 1),
                              ipv4_address(169, 254, 3, 4), ipv4_address(8, 8, 8, 8), ipv6_address()}}});
  const std::vector<std::string> fallbacks{"192.168.0.1", "192.168.1.1", "10.0.0.1"};
  EXPECT_EQ(build_scan_hosts(256, public_only), fallbacks);
  EXPECT_EQ(build_scan_hosts(256, FakeAdapters::failing()), fallbacks);
  EXPECT_EQ(build_scan_hosts(256, FakeAdapters({})), fallbacks);

  // Two adapters in one block add that block once: 254 + 3 = 257.
  FakeAdapters same_block({{"eth0", {ipv4_address(172, 16, 9, 10)}}, {"eth1", {ipv4_address(172, 16, 9, 200)}}});
  auto hosts = build_scan_hosts(512, same_block);
  EXPECT_EQ(hosts.size(), 254u + 3u);
  FakeAdapters top_of_range({{"eth0", {ipv4_address(172, 31, 0, 9)}}});
  // 172.31 is still inside the 172.16 to 172.31 private range.
  EXPECT_EQ(build_scan_hosts(16, top_of_range).front(), "172.31.0.1");
}

TEST(ScanParameters, BoundsAndDefaults) {
  FakeAdapters none({});
  const std::vector<std::string> twenty = block("127.0.0.", range(1, 20));
  struct Case {
    ScanArguments arguments;
    std::uint64_t timeout_ms;
    std::size_t hosts;
    bool https;
    std::uint16_t port;
  };
  // The defaults are 250 ms, HTTPS on and port 32400. The timeout is held between 50 and 1500 ms,
  // and a host limit below 16 becomes 16 but never adds hosts. Port 0 is kept as given.
  const Case cases[] = {
      {{.hosts = twenty}, 250, 20, true, 32400},
      {{.timeout_ms = 0, .hosts = twenty}, 50, 20, true, 32400},
      {{.timeout_ms = 50, .hosts = twenty}, 50, 20, true, 32400},
      {{.timeout_ms = 1500, .hosts = twenty}, 1500, 20, true, 32400},
      {{.timeout_ms = 20000, .hosts = twenty}, 1500, 20, true, 32400},
      {{.max_hosts = 3, .hosts = twenty}, 250, 16, true, 32400},
      {{.max_hosts = 0, .hosts = twenty}, 250, 16, true, 32400},
      {{.max_hosts = 3, .hosts = block("127.0.0.", {1, 2, 3})}, 250, 3, true, 32400},
      {{.include_https = false, .hosts = twenty, .port = 0}, 250, 20, false, 0},
  };
  for (const auto& c : cases) {
    auto p = resolve_scan_parameters(c.arguments, none);
    EXPECT_EQ(p.timeout_ms, c.timeout_ms);
    EXPECT_EQ(p.hosts.size(), c.hosts);
    EXPECT_EQ(p.include_https, c.https);
    EXPECT_EQ(p.port, c.port);
  }
  std::vector<std::string> six_hundred;
  for (int i = 0; i < 600; ++i) six_hundred.push_back("127.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
  // A limit of 600 is capped at 512, which keeps the first 512 given hosts.
  auto p = resolve_scan_parameters({.max_hosts = 600, .hosts = six_hundred}, none);
  EXPECT_EQ(p.hosts, std::vector<std::string>(six_hundred.begin(), six_hundred.begin() + 512));
  EXPECT_EQ(resolve_scan_parameters({.max_hosts = 3, .hosts = twenty}, none).hosts,
            std::vector<std::string>(twenty.begin(), twenty.begin() + 16));
}

TEST(ScanParameters, GivenHostsAreTrimmedNeverAddedTo) {
  // The adapters would give hosts, but a given list (even an empty one) is used alone.
  FakeAdapters adapters({{"eth0", {ipv4_address(192, 168, 1, 37)}}});
  EXPECT_EQ(resolve_scan_parameters({.hosts = std::vector<std::string>{}}, adapters).hosts, std::vector<std::string>{});
  // Blank entries are dropped and the rest are trimmed; duplicates stay.
  EXPECT_EQ(resolve_scan_parameters({.hosts = std::vector<std::string>{" ", "\t\xE3\x80\x80"}}, adapters).hosts,
            std::vector<std::string>{});
  EXPECT_EQ(
      resolve_scan_parameters({.hosts = std::vector<std::string>{" 192.168.1.5 ", "nas.local", "192.168.1.5"}}, adapters)
          .hosts,
      (std::vector<std::string>{"192.168.1.5", "nas.local", "192.168.1.5"}));
  // Without hosts the list comes from the adapters given.
  EXPECT_EQ(resolve_scan_parameters({}, adapters).hosts.size(), 256u);
}
