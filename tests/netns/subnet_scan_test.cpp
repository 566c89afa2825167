#include <gtest/gtest.h>

#include "netns/private_network.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::LoopbackAddress;
using kestrova::testing::RecordingApp;
using Json = nlohmann::json;

TEST(SubnetScanInNamespace, WithoutHostsTheListComesFromThePrivateAddresses) {
  ASSERT_ONLY_LOOPBACK_LINK();
  // The namespace's only private address is 10.77.5.2; the rest of its /24 goes out through lo
  // and is never answered.
  LoopbackAddress own("10.77.5.2/32");
  ASSERT_TRUE(own.added());
  ASSERT_TRUE(kestrova::testing::run_ip({"route", "add", "10.77.5.0/24", "dev", "lo"}));
  kestrova::testing::RawHttpServer server{"127.0.0.1", 0};
  ASSERT_ONLY_LOOPBACK_LINK();

  auto app = std::make_shared<RecordingApp>();
  auto answer = kestrova::testing::call_command(
      "plex_scan_subnet", {{"maxHosts", 3}, {"timeoutMs", 50}, {"includeHttps", false}, {"port", server.port()}},
      app);
  kestrova::testing::run_ip({"route", "del", "10.77.5.0/24", "dev", "lo"});
  ASSERT_TRUE(answer.ok) << answer.body;

  // The limit becomes 16: candidates 1, 2, 3, 4 and 254, then 5 to 15.
  std::set<std::string> expected;
  for (int k : {1, 2, 3, 4, 254, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) expected.insert("10.77.5." + std::to_string(k));
  std::set<std::string> probed;
  for (const auto& r : Json::parse(answer.body)) {
    probed.insert(r["ip"].get<std::string>());
    EXPECT_FALSE(r["reachable"].get<bool>()) << r;  // no server listens on these addresses
  }
  EXPECT_EQ(probed, expected);
  EXPECT_EQ(app->events().size(), 16u);
}
