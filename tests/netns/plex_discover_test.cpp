/*
 * Tests the plex_discover command against an SsdpResponder, which answers the one search with
 * prepared replies, and UnansweredListener sockets on given loopback addresses and ports. In every
 * expected answer the records come in the text order of their addresses, with one record per
 * address.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "discovery/plex_discover.h"
#include "discovery/ssdp.h"
#include "netns/private_network.h"
#include "netns/ssdp_responder.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::UnansweredListener;
using kestrova::testing::SsdpResponder;

namespace {

// Builds one SSDP search reply; any extra header lines go between LOCATION and the ST line.
std::string reply(std::string_view location, std::string_view extra = "") {
  return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: " + std::string(location) + "\r\n" +
         std::string(extra) + "ST: urn:plex-media-server:device:1\r\n\r\n";
}

// A failed call is recorded as a test failure before the body is parsed, so callers only compare
// the JSON.
nlohmann::json discover(const nlohmann::json& arguments) {
  auto answer = kestrova::testing::call_command("plex_discover", arguments);
  EXPECT_TRUE(answer.ok) << answer.body;
  return nlohmann::json::parse(answer.body);
}

// The shape of one expected record; null stands for an identifier or owned flag the answer leaves
// empty.
nlohmann::json record(const char* name, const char* address, nlohmann::json id, nlohmann::json owned) {
  return {{"name", name}, {"address", address}, {"machineIdentifier", id}, {"owned", owned}};
}

}  // namespace

TEST(PlexDiscover, SearchesOnceAndKeepsWaitingPastBadDatagrams) {
  ASSERT_ONLY_LOOPBACK_LINK();
  SsdpResponder responder({
      reply("http://10.0.0.7:32400/", "X-Plex-Name: Attic\r\nX-Plex-Machine-Identifier: m-attic\r\n"),
      reply("http://10.0.0.8:32400/") + std::string(3000, 'x'),  // cut by the receive buffer: skipped
      reply("ftp://10.0.0.9/"),                                  // not an http(s) location: skipped
      reply("http://10.0.0.5:32400", "FRIENDLYNAME: Den\r\n"),
      reply("http://10.0.0.5:32400", "FRIENDLYNAME: Den again\r\n"),  // same address: the first stays
  });
  ASSERT_TRUE(responder.listening());

  const auto start = std::chrono::steady_clock::now();
  auto answer = discover(nlohmann::json::object());
  const auto took = std::chrono::steady_clock::now() - start;

  // Exactly one search datagram is sent, byte for byte the 116-byte kSsdpSearchRequest text.
  EXPECT_EQ(responder.received(), std::vector<std::string>{std::string(kSsdpSearchRequest)});
  EXPECT_EQ(responder.received().at(0).size(), 116u);
  // Names come from X-Plex-Name or FRIENDLYNAME and the identifier from X-Plex-Machine-Identifier;
  // the trailing "/" of an SSDP location is dropped.
  EXPECT_EQ(answer, nlohmann::json::array({record("Den", "http://10.0.0.5:32400", nullptr, nullptr),
                                           record("Attic", "http://10.0.0.7:32400", "m-attic", nullptr)}));
  // The search waits its 1.1 s whatever arrives; nothing else here waits.
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  EXPECT_LE(took, std::chrono::milliseconds(2000));
}

TEST(PlexDiscover, NothingAnsweringGivesTheEmptyList) {
  ASSERT_ONLY_LOOPBACK_LINK();
  EXPECT_EQ(discover({{"hints", nullptr}}), nlohmann::json::array());
}

TEST(PlexDiscover, LocalServerIsListedBesideItsOwnSsdpRecord) {
  ASSERT_ONLY_LOOPBACK_LINK();
  UnansweredListener local("127.0.0.1", 32400);
  SsdpResponder responder({reply("http://127.0.0.1:32400/", "X-Plex-Name: Here\r\n")});
  auto answer = discover({{"hints", {"localhost", "127.0.0.1"}}});
  EXPECT_EQ(answer, nlohmann::json::array({
                        record("Here", "http://127.0.0.1:32400", nullptr, nullptr),
                        record("Local Plex", "http://localhost:32400", nullptr, true),
                    }));
}

TEST(PlexDiscover, HintsAreCheckedOnTheirOwnPortAndListedWithIt) {
  ASSERT_ONLY_LOOPBACK_LINK();
  UnansweredListener second("127.0.0.2", 32400), third("127.0.0.3", 32400), third_other("127.0.0.3", 8080),
      fourth("127.0.0.4", 32400);
  SsdpResponder responder({reply("http://127.0.0.4:32400", "X-Plex-Name: Four\r\n")});
  auto answer = discover({{"hints",
                           {"  127.0.0.2  ", "", "127.0.0.3:8080", "http://127.0.0.3:32400/", "https://127.0.0.2:32400",
                            "127.0.0.4", "127.0.0.9", "bad host", "http://127.0.0.2:32400",
                            // Nothing listens on 9999, though 32400 of that host answers.
                            "127.0.0.2:9999", "HTTP://127.0.0.3", "127.0.0.2:abc", "127.0.0.2:99999",
                            "http://http://127.0.0.2"}}});
  EXPECT_EQ(answer, nlohmann::json::array({
                        record("Plex (127.0.0.2)", "http://127.0.0.2:32400", nullptr, nullptr),
                        record("Plex (127.0.0.3)", "http://127.0.0.3:32400", nullptr, nullptr),
                        record("Plex (127.0.0.3)", "http://127.0.0.3:32400/", nullptr, nullptr),
                        record("Plex (127.0.0.3)", "http://127.0.0.3:8080", nullptr, nullptr),
                        record("Four", "http://127.0.0.4:32400", nullptr, nullptr),
                        record("Plex (127.0.0.2)", "https://127.0.0.2:32400", nullptr, nullptr),
                    }));
}

TEST(PlexDiscover, AReplyFloodKeepsAtMostTheLimitBesideTheLocalAndTypedRecords) {
  ASSERT_ONLY_LOOPBACK_LINK();
  UnansweredListener local("127.0.0.1", 32400), typed("127.0.0.2", 32400);
  std::vector<std::string> flood;
  // The same address again and again first: merged into one record, the first reply's.
  for (int i = 0; i < 20; ++i) flood.push_back(reply("http://10.9.0.1:32400", "X-Plex-Name: Copy " + std::to_string(i) + "\r\n"));
  for (int i = 0; i < 900; ++i) {
    flood.push_back(reply("http://10." + std::to_string(10 + i / 250) + "." + std::to_string(i % 250) + ".1:32400"));
  }
  // Spread over about a fifth of a second, well inside the wait for replies.
  SsdpResponder responder(std::move(flood), std::chrono::microseconds(1500));
  ASSERT_TRUE(responder.listening());
  auto answer = discover({{"hints", {"127.0.0.2"}}});
  // The SSDP records are capped at kSsdpRecordLimit; the local record and the typed hint come on
  // top of that cap.
  ASSERT_EQ(answer.size(), kSsdpRecordLimit + 2) << answer.dump().substr(0, 400);
  std::set<std::string> addresses;
  for (const auto& server : answer) addresses.insert(server["address"].get<std::string>());
  EXPECT_EQ(addresses.size(), answer.size()) << "one record per address";
  EXPECT_TRUE(addresses.contains("http://localhost:32400"));
  EXPECT_TRUE(addresses.contains("http://127.0.0.2:32400"));
  for (const auto& server : answer) {
    // Of the twenty merged replies, only the first one's name stays.
    if (server["address"] == "http://10.9.0.1:32400") {
      EXPECT_EQ(server["name"], "Copy 0");
    }
  }
}
