/*
 * Checks that tcp_connects returns true only for a listening loopback port, also reached through a
 * bracketed IPv4-mapped IPv6 literal. It must return false for a closed port, for port 0, and for
 * host text carrying a trailing space or a port.
 */
#include <gtest/gtest.h>

#include "core/net_sockets.h"
#include "support/raw_http_server.h"

using namespace kestrova;
using std::chrono::milliseconds;

TEST(TcpConnects, OnlyAListeningPortOfAValidHostCounts) {
  kestrova::testing::UnansweredListener listening;
  const auto closed = kestrova::testing::closed_loopback_port();
  EXPECT_TRUE(tcp_connects("127.0.0.1", listening.port(), milliseconds(250)));
  EXPECT_TRUE(tcp_connects("[::ffff:127.0.0.1]", listening.port(), milliseconds(250)));
  EXPECT_FALSE(tcp_connects("127.0.0.1", closed, milliseconds(250)));
  EXPECT_FALSE(tcp_connects("127.0.0.1", 0, milliseconds(250)));
  // Not a host: never looked up, never connected.
  EXPECT_FALSE(tcp_connects("127.0.0.1 ", listening.port(), milliseconds(250)));
  EXPECT_FALSE(tcp_connects("127.0.0.1:1", listening.port(), milliseconds(250)));
}
