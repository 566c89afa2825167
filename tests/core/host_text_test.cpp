/*
 * Checks classify_host against a table of host texts, each paired with the kind it should get. For
 * every host that is not Invalid, it also checks the form url_host writes into a URL: IPv6
 * literals gain brackets, while names and IPv4 pass through unchanged.
 */
#include <gtest/gtest.h>

#include "core/host_text.h"

using namespace kestrova;

TEST(HostText, TellsLiteralsNamesAndEverythingElseApart) {
  struct Case {
    const char* host;
    HostKind kind;
    const char* in_url;
  };
  const Case cases[] = {
      {"192.168.1.7", HostKind::Ipv4, "192.168.1.7"},
      {"127.0.0.2", HostKind::Ipv4, "127.0.0.2"},
      {"fe80::1", HostKind::Ipv6, "[fe80::1]"},
      {"[fe80::1]", HostKind::Ipv6, "[fe80::1]"},
      {"::1", HostKind::Ipv6, "[::1]"},
      {"nas", HostKind::Name, "nas"},
      {"nas.local", HostKind::Name, "nas.local"},
      {"media-box_2.lan.", HostKind::Name, "media-box_2.lan."},
      {"", HostKind::Invalid, ""},
      {"-nas", HostKind::Invalid, ""},
      {"nas-", HostKind::Invalid, ""},
      {"a..b", HostKind::Invalid, ""},
      {"nas local", HostKind::Invalid, ""},
      {"nas/path", HostKind::Invalid, ""},
      {"user@nas", HostKind::Invalid, ""},
      {"nas:32400", HostKind::Invalid, ""},
      {"1.2.3", HostKind::Invalid, ""},
      {"1.2.3.999", HostKind::Invalid, ""},
      {"fe80::1%eth0", HostKind::Invalid, ""},
      {"[nas]", HostKind::Invalid, ""},
      {"n\xC3\xA4s", HostKind::Invalid, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_host(c.host), c.kind) << c.host;
    if (c.kind != HostKind::Invalid) {
      EXPECT_EQ(url_host(c.host), c.in_url) << c.host;
    }
  }
  // The length of 5 keeps the embedded NUL and the trailing x; a plain C string would stop at the
  // NUL and test only "nas".
  EXPECT_EQ(classify_host(std::string("nas\0x", 5)), HostKind::Invalid);
  // A single label of 64 bytes is refused while 63 is accepted, so these two lines pin that edge.
  EXPECT_EQ(classify_host(std::string(64, 'a')), HostKind::Invalid);
  EXPECT_EQ(classify_host(std::string(63, 'a')), HostKind::Name);
}
