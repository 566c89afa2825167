/*
 * Tests the subnet scan. probe_host and probe_plex_identity send a GET of /identity to one host,
 * and run_subnet_scan probes a list of hosts. The plex_scan_subnet command wraps the scan, sending
 * one scan_progress event per probe before it answers with the sorted results as JSON. The fake
 * hosts are RawHttpServer instances bound to separate loopback addresses on one shared port, each
 * giving a fixed answer. One scan can therefore meet a server, an error page, a closed port and a
 * non-server at once. The tests check how reachable, is_plex, name, address and details are set
 * for each kind of reply, with and without the https probe.
 */
#include <gtest/gtest.h>

#include "discovery/subnet_scan.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"
#include "support/test_tls.h"

using namespace kestrova;
using kestrova::testing::call_command;
using kestrova::testing::http_answer;
using kestrova::testing::RawHttpServer;
using kestrova::testing::RecordingApp;
using Json = nlohmann::json;

namespace {

// Fake hosts on 127.0.0.2 and up, all on one port, as a scan sees a subnet.
struct FakeSubnet {
  // The first server takes a free port (0), and the others bind that same port on their own
  // addresses. A single port setting then reaches every fake host, and plex must stay declared
  // first because port is read from it. Its X-Plex-Device-Name header supplies the reported name.
  RawHttpServer plex{"127.0.0.2", 0,
                     {http_answer(200, R"(<MediaContainer size="0" machineIdentifier="abc" version="1.40.0"/>)",
                                  {{"X-Plex-Device-Name", "Den Server"}, {"X-Plex-Device", "PC"}})}};
  std::uint16_t port = plex.port();
  RawHttpServer missing{"127.0.0.3", port, {http_answer(404, "no such page")}};
  // 127.0.0.4: nothing listens there.
  RawHttpServer not_plex{"127.0.0.6", port,
                         {http_answer(200, "{}", {{"X-Plex-Device-Name", "Caf\xC3\xA9"}, {"X-Plex-Device", "Clean"}})}};
  // A JSON body with an x-plex-protocol header counts as a server, and the name then comes from
  // X-Plex-Device because there is no X-Plex-Device-Name. not_plex, which has only those two
  // device headers, is reachable but not identified.
  RawHttpServer by_header{"127.0.0.7", port,
                          {http_answer(200, "{}", {{"x-plex-protocol", "1.0"}, {"X-Plex-Device", "Clean"}})}};
};

// Builds one expected result record; pass nullptr for a name or details that must be null.
Json result(const std::string& ip, const std::string& address, bool reachable, bool is_plex, Json name, Json details) {
  return {{"ip", ip}, {"address", address}, {"reachable", reachable}, {"is_plex", is_plex}, {"name", name},
          {"details", details}};
}

}  // namespace

TEST(SubnetScan, ReportsEachHostAsAnEventThenAnswersSortedWithoutRepeats) {
  FakeSubnet subnet;
  const std::string p = std::to_string(subnet.port);
  auto app = std::make_shared<RecordingApp>();
  // The host list holds one address with spaces around it, which is trimmed, a repeat, an invalid
  // host and an address with no listener. includeHttps false keeps every probe to plain http.
  auto answer = call_command("plex_scan_subnet",
                             {{"hosts", {"127.0.0.7", " 127.0.0.2 ", "127.0.0.3", "bad host", "127.0.0.4", "127.0.0.6",
                                         "127.0.0.2"}},
                              {"port", subnet.port},
                              {"timeoutMs", 1500},
                              {"includeHttps", false}},
                             app);
  ASSERT_TRUE(answer.ok) << answer.body;

  const Json expected = Json::array({
      result("127.0.0.2", "http://127.0.0.2:" + p, true, true, "Den Server", nullptr),
      result("127.0.0.3", "http://127.0.0.3:" + p, true, false, nullptr, "HTTP 404 Not Found"),
      result("127.0.0.4", "http://127.0.0.4:" + p, false, false, nullptr, nullptr),
      result("127.0.0.6", "http://127.0.0.6:" + p, true, false, nullptr, nullptr),
      result("127.0.0.7", "http://127.0.0.7:" + p, true, true, "Clean", nullptr),
      result("bad host", "", false, false, nullptr, "invalid host"),
  });
  EXPECT_EQ(Json::parse(answer.body), expected);
  // Keys in the record's own order.
  EXPECT_TRUE(answer.body.starts_with(R"([{"ip":"127.0.0.2","address":"http://127.0.0.2:)")) << answer.body;

  // One event per probed host (the repeated one twice), all sent before the answer.
  auto events = app->events();
  // Seven hosts were given, so there are seven events: the duplicate is reported twice though it
  // appears once in the answer. With no runId, run_id is null.
  ASSERT_EQ(events.size(), 7u);
  std::multiset<std::string> ips;
  for (const auto& e : events) {
    EXPECT_EQ(e.name, "scan_progress");
    EXPECT_EQ(e.payload["run_id"], nullptr);
    ips.insert(e.payload["result"]["ip"].get<std::string>());
    // Each event carries a result equal to one of the final rows.
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), e.payload["result"]) != expected.end()) << e.payload;
  }
  EXPECT_EQ(ips.count("127.0.0.2"), 2u);

  // The probe is a plain GET of /identity: no token, no headers of our own.
  auto requests = subnet.plex.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests[0].starts_with("GET /identity HTTP/1.1\r\n")) << requests[0];
  // The probe carries no X-Plex header, a token included.
  EXPECT_EQ(requests[0].find("X-Plex"), std::string::npos) << requests[0];
}

TEST(SubnetScan, WithHttpsTheFailedHttpsProbeGivesTheDetails) {
  FakeSubnet subnet;
  auto app = std::make_shared<RecordingApp>();
  auto answer = call_command(
      "plex_scan_subnet",
      {{"hosts", {"127.0.0.3", "127.0.0.2"}}, {"port", subnet.port}, {"timeoutMs", 1500}, {"runId", "run-7"}}, app);
  ASSERT_TRUE(answer.ok) << answer.body;
  auto results = Json::parse(answer.body);
  ASSERT_EQ(results.size(), 2u);
  // Identified over http: no https probe, and the address stays http.
  EXPECT_EQ(results[0]["is_plex"], true);
  EXPECT_EQ(results[0]["address"], "http://127.0.0.2:" + std::to_string(subnet.port));
  EXPECT_EQ(results[0]["details"], nullptr);
  EXPECT_EQ(results[1]["is_plex"], false);
  EXPECT_TRUE(results[1]["details"].get<std::string>().starts_with("Request failed: ")) << results[1];
  // The given runId is copied into every event, one per host.
  for (const auto& e : app->events()) EXPECT_EQ(e.payload["run_id"], "run-7");
  EXPECT_EQ(app->events().size(), 2u);
}

TEST(SubnetScan, AnHttpsAddressOnlyWhenIdentifiedOverHttps) {
  // The certificate covers only 127.0.0.5. Its CA file is passed in ProbeSettings after the
  // timeout, port and include_https flag, so the https probe can verify the server.
  kestrova::testing::TestCertificates certificates({"127.0.0.5"}, {});
  RawHttpServer tls_only{"127.0.0.5", 0, {http_answer(200, R"({"MediaContainer":{}})", {{"X-Plex-Device", "Box"}})},
                         &certificates};
  ProbeSettings settings{std::chrono::milliseconds(1500), tls_only.port(), true, certificates.ca_file()};
  auto results = run_subnet_scan({"127.0.0.5"}, settings, ScanProgressTarget{});
  ASSERT_TRUE(results) << results.error();
  ASSERT_EQ(results->size(), 1u);
  EXPECT_EQ(json::write_compact((*results)[0]),
            R"({"ip":"127.0.0.5","address":"https://127.0.0.5:)" + std::to_string(tls_only.port()) +
                R"(","reachable":true,"is_plex":true,"name":"Box","details":null})");

  // Without https the same host is reached but not identified.
  settings.include_https = false;
  // Against the TLS-only server the http probe still connects, so reachable holds, but the
  // exchange fails and the address stays http.
  auto plain = probe_host("127.0.0.5", settings);
  EXPECT_TRUE(plain.reachable);
  EXPECT_FALSE(plain.is_plex);
  EXPECT_EQ(plain.address, "http://127.0.0.5:" + std::to_string(tls_only.port()));
  ASSERT_TRUE(plain.details);
  EXPECT_TRUE(plain.details->starts_with("Request failed: ")) << *plain.details;
}

TEST(SubnetScan, EmptyListProbesNothingAndSendsNoEvent) {
  auto app = std::make_shared<RecordingApp>();
  // An empty list and a list of blanks both trim to no hosts, giving "[]" and no events.
  for (Json hosts : {Json::array(), Json::array({" ", "\t"})}) {
    auto answer = call_command("plex_scan_subnet", {{"hosts", hosts}}, app);
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_EQ(answer.body, "[]");
  }
  EXPECT_TRUE(app->events().empty());
}

TEST(IdentityProbe, TrailingSlashesOfTheBaseAreDropped) {
  RawHttpServer server{{http_answer(200, "<MediaContainer/>")}};
  // server.url("//") ends in two slashes; both are dropped before /identity is appended, so the
  // request line has one slash.
  auto probe = probe_plex_identity(server.url("//"), ProbeSettings{});
  EXPECT_TRUE(probe.is_plex);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with("GET /identity HTTP/1.1\r\n"));
}

TEST(SubnetScan, AHostThatAcceptsButNeverAnswersIsReachableWithTheFailure) {
  kestrova::testing::UnansweredListener silent("127.0.0.8", 0);
  // The listener accepts but never replies, so with a 100 ms timeout each scheme ends in a timeout
  // naming the full /identity URL. The accepted connection alone marks the host reachable.
  for (bool https : {false, true}) {
    auto r = probe_host("127.0.0.8", ProbeSettings{std::chrono::milliseconds(100), silent.port(), https, {}});
    EXPECT_TRUE(r.reachable);
    EXPECT_FALSE(r.is_plex);
    EXPECT_EQ(r.name, std::nullopt);
    ASSERT_TRUE(r.details);
    EXPECT_TRUE(r.details->starts_with("Request failed: request to http" + std::string(https ? "s" : "") +
                                       "://127.0.0.8:" + std::to_string(silent.port()) + "/identity timed out"))
        << *r.details;
  }
}
