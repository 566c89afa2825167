/*
 * Checks how read_hint turns a typed server hint into a host, port and address to list, and how
 * parse_port accepts port text. The cases show trimming, a default port of 32400 and scheme http,
 * a scheme read without regard to case, brackets added around IPv6 hosts, and rejection of a
 * second scheme, bad ports, paths, spaces, user parts and incomplete hosts.
 */
#include <gtest/gtest.h>

#include "core/host_text.h"
#include "discovery/plex_discover.h"

using namespace kestrova;

TEST(DiscoveryHints, GiveTheHostAndPortToCheckAndTheAddressToList) {
  // host is nullptr when read_hint must give nothing; port and address are then unused.
  struct Case {
    const char* hint;
    const char* host;  // nullptr: the hint gives nothing
    std::uint16_t port;
    const char* address;
  };
  // Slashes alone after the host are kept in the address, but any further path is rejected. 1.2.3
  // is refused rather than read as a host name.
  const Case cases[] = {
      {"  192.168.1.20  ", "192.168.1.20", 32400, "http://192.168.1.20:32400"},
      {"192.168.1.20:32400", "192.168.1.20", 32400, "http://192.168.1.20:32400"},
      {"nas:8080", "nas", 8080, "http://nas:8080"},
      {"127.0.0.1:9999", "127.0.0.1", 9999, "http://127.0.0.1:9999"},
      {"https://10.0.0.5:32400", "10.0.0.5", 32400, "https://10.0.0.5:32400"},
      {"http://10.0.0.5:32400/", "10.0.0.5", 32400, "http://10.0.0.5:32400/"},
      {"HTTP://10.0.0.9", "10.0.0.9", 32400, "http://10.0.0.9:32400"},
      {"Https://nas:443//", "nas", 443, "https://nas:443//"},
      {"10.0.0.9/", "10.0.0.9", 32400, "http://10.0.0.9:32400/"},
      {"localhost", "localhost", 32400, "http://localhost:32400"},
      {"fe80::1", "fe80::1", 32400, "http://[fe80::1]:32400"},
      {"[fe80::1]", "fe80::1", 32400, "http://[fe80::1]:32400"},
      {"[fe80::1]:8080", "fe80::1", 8080, "http://[fe80::1]:8080"},
      {"http://[::1]:32400", "::1", 32400, "http://[::1]:32400"},
      // The scheme is read once: what follows must be a host.
      {"http://http://evil.example", nullptr, 0, ""},
      {"https://HTTP://10.0.0.9", nullptr, 0, ""},
      // A port that is no number from 1 to 65535.
      {"10.0.0.9:abc", nullptr, 0, ""},
      {"10.0.0.9:99999", nullptr, 0, ""},
      {"10.0.0.9:65536", nullptr, 0, ""},
      {"10.0.0.9:0", nullptr, 0, ""},
      {"10.0.0.9:", nullptr, 0, ""},
      {"10.0.0.9:-1", nullptr, 0, ""},
      {"[::1]:", nullptr, 0, ""},
      {"[::1]x", nullptr, 0, ""},
      // A path is no server's address.
      {"10.0.0.9:32400/web", nullptr, 0, ""},
      {"nas/../x:1", nullptr, 0, ""},
      {"", nullptr, 0, ""},
      {" \t\xC2\xA0", nullptr, 0, ""},
      {"bad host", nullptr, 0, ""},
      {"user@nas", nullptr, 0, ""},
      {"http://", nullptr, 0, ""},
      {"[fe80::1", nullptr, 0, ""},
      {"1.2.3", nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    auto got = read_hint(c.hint);
    if (c.host == nullptr) {
      EXPECT_FALSE(got) << c.hint << " gave " << got->address;
      continue;
    }
    ASSERT_TRUE(got) << c.hint;
    EXPECT_EQ(got->host, c.host) << c.hint;
    EXPECT_EQ(got->port, c.port) << c.hint;
    EXPECT_EQ(got->address, c.address) << c.hint;
  }
}

TEST(DiscoveryHints, PortsAreNumbersFromOneTo65535) {
  // Leading zeros are accepted. Signs, spaces, 0 and values beyond 65535, including twenty digits,
  // are refused.
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"1", 1},          {"65535", 65535},   {"080", 80},          {"0000032400", 32400}, {"0", std::nullopt},
      {"65536", std::nullopt}, {"", std::nullopt}, {"+80", std::nullopt}, {"8 0", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(parse_port(text), port) << text;
}
