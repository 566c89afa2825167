/*
 * Tests the SSDP discovery pieces: the fixed M-SEARCH request text, read_ssdp_reply, which turns
 * one reply datagram into an optional DiscoveredServer, and order_servers_by_address, which sorts
 * and de-duplicates the servers found. The reply tests build datagrams with the reply helper and
 * compare each field. A row with no server means the datagram must be rejected outright. The
 * ordering test also pins the compact JSON form of one server record.
 */
#include <gtest/gtest.h>

#include <optional>

#include "discovery/ssdp.h"

using namespace kestrova;

namespace {

// Builds a reply datagram from a fixed 200 status line, each given header line ended by CRLF, and
// the blank CRLF line that closes the header block; {"A: 1"} gives the status line, "A: 1\r\n",
// then "\r\n".
std::string reply(std::initializer_list<std::string_view> lines) {
  std::string text = "HTTP/1.1 200 OK\r\n";
  for (auto line : lines) text.append(line).append("\r\n");
  return text + "\r\n";
}

}  // namespace

TEST(SsdpSearch, RequestIsTheSixLineSearchForMediaServers) {
  // 116 is the byte count of the six CRLF-ended lines below, the blank last line included: 21 + 28
  // + 22 + 7 + 36 + 2.
  EXPECT_EQ(kSsdpSearchRequest.size(), 116u);
  EXPECT_EQ(kSsdpSearchRequest,
            "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
            "ST: urn:plex-media-server:device:1\r\n\r\n");
}

TEST(SsdpReply, ReadsLocationNameAndMachineIdentifier) {
  struct Case {
    std::string datagram;
    std::optional<DiscoveredServer> server;
  };
  // Each row pairs a datagram with the server it must yield, or nullopt. Header names match in any
  // letter case, and when Location or a name header repeats, the last one wins. Trailing slashes
  // are trimmed from a bare address, but a path such as /desc.xml is kept. A name header with an
  // empty value leaves the default name, while an empty machine identifier header still gives "".
  const Case cases[] = {
      {reply({"Location: http://10.0.0.5:32400/"}),
       DiscoveredServer{"Plex Media Server", "http://10.0.0.5:32400", std::nullopt, std::nullopt}},
      {reply({"LOCATION: http://10.0.0.5:32400//"}),
       DiscoveredServer{"Plex Media Server", "http://10.0.0.5:32400", std::nullopt, std::nullopt}},
      {reply({"location:http://10.0.0.5:32400", "X-Plex-Name:", "x-plex-machine-identifier: "}),
       DiscoveredServer{"Plex Media Server", "http://10.0.0.5:32400", "", std::nullopt}},
      {reply({"Location: http://10.0.0.5:32400", "FRIENDLYNAME: Den"}),
       DiscoveredServer{"Den", "http://10.0.0.5:32400", std::nullopt, std::nullopt}},
      {reply({"Location: http://10.0.0.5:32400", "X-Plex-Name: Attic", "friendlyName: Den"}),
       DiscoveredServer{"Den", "http://10.0.0.5:32400", std::nullopt, std::nullopt}},
      {reply({"Location: http://10.0.0.5:32400", "friendlyName: Den", "X-Plex-Name: Attic"}),
       DiscoveredServer{"Attic", "http://10.0.0.5:32400", std::nullopt, std::nullopt}},
      {reply({"Location: http://10.0.0.5:32400", "Location: https://nas.local:32443/desc.xml",
              "X-Plex-Machine-Identifier: \xC2\xA0 abc123 \t"}),
       DiscoveredServer{"Plex Media Server", "https://nas.local:32443/desc.xml", "abc123", std::nullopt}},
      // Letter case of values is kept; a CR-less last line is read too.
      {"HTTP/1.1 200 OK\nX-Plex-Name:  Living Room \nLOCATION: HTTP://[fe80::1]:32400",
       DiscoveredServer{"Living Room", "HTTP://[fe80::1]:32400", std::nullopt, std::nullopt}},
      // No location: nothing, whatever else the reply says.
      {reply({"X-Plex-Name: Den", "X-Plex-Machine-Identifier: abc"}), std::nullopt},
      {"", std::nullopt},
      // The header name must meet its colon.
      {reply({"LOCATION : http://10.0.0.5:32400"}), std::nullopt},
      // Only an http or https URL with a host counts.
      {reply({"Location: file:///etc/passwd"}), std::nullopt},
      {reply({"Location: javascript:alert(1)"}), std::nullopt},
      {reply({"Location: http://"}), std::nullopt},
      {reply({"Location: http:///path"}), std::nullopt},
      {reply({"Location: http://user@10.0.0.5:32400"}), std::nullopt},
      {reply({"Location: http://10.0.0.5:port"}), std::nullopt},
      {reply({"Location: http://10.0.0.5:99999"}), std::nullopt},
      {reply({"Location: http://fe80::1:32400"}), std::nullopt},
      {reply({"Location: http://10.0.0.5:32400/a b"}), std::nullopt},
      {reply({"Location: http://bad host:32400"}), std::nullopt},
      {reply({"Location: http://10.0.0.5:32400/\xFF"}), std::nullopt},
  };
  // ASSERT ends the test at the first row whose presence differs, so the field checks below never
  // read an empty optional; owned stays unset for every row.
  for (const auto& c : cases) {
    auto got = read_ssdp_reply(c.datagram);
    ASSERT_EQ(got.has_value(), c.server.has_value()) << c.datagram;
    if (!got) continue;
    EXPECT_EQ(got->name, c.server->name) << c.datagram;
    EXPECT_EQ(got->address, c.server->address) << c.datagram;
    EXPECT_EQ(got->machineIdentifier, c.server->machineIdentifier) << c.datagram;
    EXPECT_EQ(got->owned, std::nullopt);
  }
}

TEST(SsdpReply, NonUtf8BytesInANameBecomeReplacementCharacters) {
  auto got = read_ssdp_reply(reply({"Location: http://10.0.0.5:32400", "X-Plex-Name: Den\xFF"}));
  ASSERT_TRUE(got);
  // The lone 0xFF byte after Den is replaced, so the 4-byte input name becomes 6 bytes.
  EXPECT_EQ(got->name, "Den\xEF\xBF\xBD");
}

TEST(DiscoveredServers, OrderByAddressBytesAndKeepTheFirstOfEachAddress) {
  std::vector<DiscoveredServer> servers{
      {"b", "http://192.168.1.2:32400", "x", std::nullopt},
      {"a", "http://192.168.1.10:32400", "y", std::nullopt},
      {"first", "http://10.0.0.5:32400", "1", std::nullopt},
      {"second", "http://10.0.0.5:32400", "2", std::nullopt},
      {"prefix", "http://10.0.0.5", std::nullopt, std::nullopt},
  };
  order_servers_by_address(servers);
  std::vector<std::string> names;
  for (const auto& s : servers) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"prefix", "first", "a", "b"}));
  // Keys follow the record's field order, and an unset owned is written as null.
  EXPECT_EQ(json::write_compact(servers[1]),
            R"({"name":"first","address":"http://10.0.0.5:32400","machineIdentifier":"1","owned":null})");
}
