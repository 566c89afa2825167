/*
 * Checks the shared request helpers: how a server address becomes candidate base URLs, how the
 * paging and token query pieces are built, and how get_with_fallback walks its URL list. The URL
 * walk sends a fixed header set, stops at the first answer of any status, and reports only the
 * last failure with the token hidden. It also checks that client_identifier prefers the identifier
 * of a stored sign-in record over the process's own, and fails while that record is marked
 * damaged. The fake servers record each raw request, so header order and presence are compared
 * byte for byte.
 */
#include "plex_api/request_basics.h"

#include <gtest/gtest.h>

#include "core/uuid.h"
#include "plex_auth/login_state.h"
#include "support/raw_http_server.h"

namespace kestrova::plex {
namespace {

using namespace std::chrono_literals;
using testing::closed_loopback_port;
using testing::http_answer;
using testing::RawHttpServer;
using testing::UnansweredListener;

// Two 300 ms durations keep the attempts against closed or silent addresses short; the string
// field stays empty.
const FallbackSettings kQuick{300ms, 300ms, ""};

// A loopback URL on a port with nothing listening, so every connection to it is refused.
std::string closed_base() { return "http://127.0.0.1:" + std::to_string(closed_loopback_port()); }

TEST(RequestBasics, BaseUrlCandidates) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"host:32400/", {"http://host:32400", "https://host:32400"}},
      {"http://host:32400//", {"http://host:32400", "https://host:32400"}},
      {"https://host:32400", {"https://host:32400"}},  // asked for TLS: never in the clear
      {"https://host:32400///", {"https://host:32400"}},
      {"HTTPS://h", {"http://HTTPS://h", "https://HTTPS://h"}},
      {"", {"http://", "https://"}},
      {" host ", {"http:// host ", "https:// host "}},
  };
  for (const auto& [server, expected] : cases) EXPECT_EQ(base_url_candidates(server), expected) << server;
}

TEST(RequestBasics, QueryPieces) {
  // The start value is printed in full even at the largest 64-bit unsigned value, with no wrap or
  // sign.
  EXPECT_EQ(paging_query(0, 200), "X-Plex-Container-Start=0&X-Plex-Container-Size=200");
  EXPECT_EQ(paging_query(18446744073709551615u, 7), "X-Plex-Container-Start=18446744073709551615&X-Plex-Container-Size=7");
  // Letters, digits and - . _ ~ pass through, and every other byte becomes upper-case %XX, so a
  // two-byte UTF-8 letter gives two escapes. An empty token still yields the key with an empty
  // value.
  const std::pair<const char*, const char*> tokens[] = {
      {"Az09-._~", "&X-Plex-Token=Az09-._~"}, {"a b", "&X-Plex-Token=a%20b"}, {"a+b", "&X-Plex-Token=a%2Bb"},
      {"é", "&X-Plex-Token=%C3%A9"},          {"a/b", "&X-Plex-Token=a%2Fb"}, {"x&y#z", "&X-Plex-Token=x%26y%23z"},
      {"", "&X-Plex-Token="},
  };
  for (const auto& [token, piece] : tokens) EXPECT_EQ(token_query(token), piece) << token;
}

// The whole request is compared as one string, so a change in header order or wording fails here.
// The token header is sent raw (tok&en) and last, unlike the percent-encoded query piece.
TEST(RequestBasics, SendsTheStandardHeaderSetInOrder) {
  RawHttpServer server({http_answer(200, "{}")});
  auto answer = get_with_fallback({server.url("/library/sections")}, "client-1", std::string("tok&en"), kQuick);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(server.requests().at(0),
            "GET /library/sections HTTP/1.1\r\n"
            "Host: " + server.address() + "\r\n"
            "User-Agent: Kestrova/0.1.0\r\n"
            "X-Plex-Client-Identifier: client-1\r\n"
            "X-Plex-Product: Kestrova\r\n"
            "X-Plex-Version: 1.0.0\r\n"
            "X-Plex-Device-Name: Kestrova\r\n"
            "X-Plex-Device: Kestrova\r\n"
            "X-Plex-Platform: linux\r\n"
            "X-Plex-Platform-Version: 1.0.0\r\n"
            "X-Plex-Provides: controller\r\n"
            "Accept: application/json\r\n"
            "Accept: application/json, application/xml;q=0.9\r\n"
            "Accept-Encoding: identity\r\n"
            "Connection: close\r\n"
            "X-Plex-Token: tok&en\r\n"
            "\r\n");
}

// An empty token still sends an empty X-Plex-Token header, while nullopt leaves the header out
// entirely.
TEST(RequestBasics, TokenHeaderOnlyWithAToken) {
  RawHttpServer server({http_answer(200, "")});
  ASSERT_TRUE(get_with_fallback({server.url("/a")}, "c", std::string(""), kQuick));
  ASSERT_TRUE(get_with_fallback({server.url("/b")}, "c", std::nullopt, kQuick));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].ends_with("Connection: close\r\nX-Plex-Token:\r\n\r\n")) << requests[0];
  EXPECT_TRUE(requests[1].ends_with("Connection: close\r\n\r\n")) << requests[1];
}

// A 401 from the first URL is returned as the answer rather than treated as a failure, so the
// second server is never contacted.
TEST(RequestBasics, TheFirstAnswerEndsTheAttemptsWhateverItsStatus) {
  RawHttpServer refuses({http_answer(401, "no")});
  RawHttpServer would_answer({http_answer(200, "yes")});
  auto answer = get_with_fallback({refuses.url("/x"), would_answer.url("/x")}, "c", std::nullopt, kQuick);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 401);
  EXPECT_EQ(body_text(*answer), "no");
  EXPECT_TRUE(would_answer.requests().empty());

  // A URL that gets no answer is passed over.
  UnansweredListener silent;
  // A refused connection and a listener that never replies both count as failures, so the third
  // URL's answer is the one returned.
  auto later = get_with_fallback({closed_base() + "/x", "http://" + silent.address() + "/x", would_answer.url("/y")}, "c",
                                 std::nullopt, kQuick);
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->status, 200);
  EXPECT_EQ(body_text(*later), "yes");
}

// Both URLs are refused. Only the last is named, and its token piece is replaced by <redacted>
// after the key.
TEST(RequestBasics, AllAttemptsFailedNamesTheLastFailureWithoutTheToken) {
  const std::string token = "abc/def ghi";
  const std::string first = closed_base(), last = closed_base();
  auto answer = get_with_fallback({first + "/x?a=1" + token_query(token), last + "/y" + token_query(token)}, "c", token,
                                  kQuick);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("all attempts failed: could not connect to " + last +
                                         "/y&X-Plex-Token=<redacted>: "))
      << answer.error();
  // Neither the raw token nor the first URL may appear anywhere in the message.
  EXPECT_EQ(answer.error().find("abc"), std::string::npos);
  EXPECT_EQ(answer.error().find(first), std::string::npos);

  // An empty URL list fails with the bare prefix and no detail.
  EXPECT_EQ(get_with_fallback({}, "c", token, kQuick).error(), "all attempts failed");
}

// A CR LF in the token would add a header to the request. Each URL is refused before anything is
// sent, the error names the last one, and the server records no request.
TEST(RequestBasics, ATokenWithALineBreakSendsNothing) {
  RawHttpServer server({http_answer(200, "")});
  const std::string token = "abc\r\nX-Injected: 1";
  auto answer = get_with_fallback({server.url("/a"), server.url("/b")}, "c", token, kQuick);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "all attempts failed: request to " + server.url("/b") +
                                " not sent: header X-Plex-Token holds a control character");
  EXPECT_TRUE(server.requests().empty());
}

// With no sign-in record, the identifier is a version 4 UUID text and stays the same across calls.
TEST(RequestBasics, ClientIdentifier) {
  auto first = client_identifier();
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(is_uuid_v4_text(*first)) << *first;
  EXPECT_EQ(client_identifier(), first);

  // While a sign-in record exists its identifier is sent; afterwards the process's own again.
  auto& slot = login_state_slot();
  // This writes through the process-wide slot under its lock, so the test must restore the slot
  // afterwards for the other tests that share it.
  slot.with_lock([](LoginStateSlot::Held& held) {
    held.state = LoginState{};
    held.state->client_id = "0f0e0d0c-0b0a-4908-8706-050403020100";
  });
  EXPECT_EQ(client_identifier(), "0f0e0d0c-0b0a-4908-8706-050403020100");
  // A damaged slot makes client_identifier fail instead of falling back to the process's own
  // identifier.
  slot.with_lock([](LoginStateSlot::Held& held) { held.damaged = true; });
  auto damaged = client_identifier();
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), "internal error: the sign-in state was left damaged by a failed update");
  // Clearing both fields returns the slot to an empty, undamaged state, so the first identifier
  // comes back.
  slot.with_lock([](LoginStateSlot::Held& held) {
    held.damaged = false;
    held.state.reset();
  });
  EXPECT_EQ(client_identifier(), first);
}

}  // namespace
}  // namespace kestrova::plex
