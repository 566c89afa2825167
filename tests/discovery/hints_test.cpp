#include <gtest/gtest.h>

#include "discovery/plex_discover.h"

using namespace kestrova;

TEST(DiscoveryHints, GiveTheHostToCheckAndTheAddressToList) {
  struct Case {
    const char* hint;
    const char* host;  // nullptr: the hint gives nothing
    const char* address;
  };
  const Case cases[] = {
      {"  192.168.1.20  ", "192.168.1.20", "http://192.168.1.20:32400"},
      {"192.168.1.20:32400", "192.168.1.20", "http://192.168.1.20:32400"},
      {"nas:8080", "nas", "http://nas:8080"},
      {"https://10.0.0.5:32400", "10.0.0.5", "https://10.0.0.5:32400"},
      {"http://10.0.0.5:32400/", "10.0.0.5", "http://10.0.0.5:32400/"},
      {"localhost", "localhost", "http://localhost:32400"},
      {"fe80::1", "fe80::1", "http://[fe80::1]:32400"},
      {"[fe80::1]", "fe80::1", "http://[fe80::1]:32400"},
      {"[fe80::1]:8080", "fe80::1", "http://[fe80::1]:8080"},
      {"http://[::1]:32400", "::1", "http://[::1]:32400"},
      {"", nullptr, ""},
      {" \t\xC2\xA0", nullptr, ""},
      {"bad host", nullptr, ""},
      {"nas/../x:1", nullptr, ""},
      {"user@nas", nullptr, ""},
      {"http://", nullptr, ""},
      {"[fe80::1", nullptr, ""},
      {"1.2.3", nullptr, ""},
  };
  for (const auto& c : cases) {
    auto got = read_hint(c.hint);
    if (c.host == nullptr) {
      EXPECT_FALSE(got) << c.hint;
      continue;
    }
    ASSERT_TRUE(got) << c.hint;
    EXPECT_EQ(got->host, c.host) << c.hint;
    EXPECT_EQ(got->address, c.address) << c.hint;
  }
}
