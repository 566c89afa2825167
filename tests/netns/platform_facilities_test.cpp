/*
 * Tests, inside the private namespace, that the adapter list shows the namespace's links with
 * their addresses, and that computer_host_name reads the system host name and rejects an empty or
 * non-UTF-8 one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "netns/private_network.h"
#include "platform/adapters.h"
#include "platform/host_name.h"

using namespace kestrova;
using kestrova::testing::LoopbackAddress;

namespace {

// Renders IPv4 as a dotted quad and tells only the IPv6 loopback apart; any other IPv6 address
// becomes "ipv6".
std::string describe(const AdapterAddress& a) {
  if (a.family == AddressFamily::ipv4) {
    return std::to_string(a.bytes[0]) + "." + std::to_string(a.bytes[1]) + "." + std::to_string(a.bytes[2]) + "." +
           std::to_string(a.bytes[3]);
  }
  static const std::array<std::uint8_t, 16> loopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return a.bytes == loopback6 ? "::1" : "ipv6";
}

}  // namespace

TEST(SystemAdapters, ListTheNamespacesLinksWithTheirAddressesInOrder) {
  ASSERT_ONLY_LOOPBACK_LINK();
  // The extra address goes away with the object at the end of the test.
  LoopbackAddress extra("10.77.5.2/24");
  ASSERT_TRUE(extra.added());

  auto adapters = system_network_adapters().adapters();
  ASSERT_TRUE(adapters) << adapters.error();
  ASSERT_EQ(adapters->size(), 1u);
  EXPECT_EQ((*adapters)[0].name, "lo");
  std::vector<std::string> texts;
  for (const auto& a : (*adapters)[0].addresses) texts.push_back(describe(a));
  // The expected order lists both IPv4 addresses, loopback first, before the IPv6 one.
  EXPECT_EQ(texts, (std::vector<std::string>{"127.0.0.1", "10.77.5.2", "::1"}));
}

TEST(ComputerHostName, IsTheSystemsHostName) {
  // The program has a host-name namespace of its own, so the name can be set freely.
  for (const char* name : {"kestrova-test-box", "den"}) {
    ASSERT_EQ(sethostname(name, std::strlen(name)), 0);
    auto got = computer_host_name();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, name);
  }
  // Four bytes ending in 0xff, a byte no UTF-8 text may hold.
  const char broken[] = "bad\xff";
  ASSERT_EQ(sethostname(broken, 4), 0);
  EXPECT_EQ(computer_host_name(), kestrova::fail("failed to read the host name: it is not valid UTF-8"));
  ASSERT_EQ(sethostname("", 0), 0);
  EXPECT_EQ(computer_host_name(), kestrova::fail("failed to read the host name: it is empty"));
}
