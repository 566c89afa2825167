/*
 * Exercises the sign-in flow against a local fake account service. plex_login creates a PIN by
 * POST, stores a pending state, opens the sign-in page through the app services and starts a
 * background poller that GETs the PIN until it gets a token, an expiry or a deadline. A fake clock
 * drives the poller's waits, a fake browser records opened addresses, and stdout capture checks
 * that progress lines never carry the code, PIN id, token or page address. The SignIn fixture
 * points the service settings and clock at the fakes, signs out before each test and waits for
 * every poller to end afterwards.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/uuid.h"
#include "plex_api/request_basics.h"
#include "plex_auth/account_service.h"
#include "plex_auth/sign_in.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

using namespace kestrova;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Distinct values that can be searched for in captured output to prove they never leak.
constexpr std::int64_t kPinId = 734950112;
constexpr const char* kCode = "q7xk2m9wpd4f";
constexpr const char* kToken = "tOkEn-Zx81-secret";
constexpr const char* kPage = "https://127.0.0.1:9";  // handed to the fake browser only

// Virtual time: every wait returns at once and moves the clock on. `on_sleep` runs before each
// wait (from the poller's thread); `hold` makes waits block until released.
class FakeClock final : public SteadyClock {
 public:
  // Locked because the poller thread and the test read and move the clock concurrently.
  std::chrono::steady_clock::time_point now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  // Blocks while held, then runs on_sleep outside the lock, so a hook can call code that reads the
  // clock without deadlocking. Only then does it add the requested duration, so a wait costs no
  // real time and every wait shows up in now().
  void sleep_for(std::chrono::steady_clock::duration d) override {
    std::function<void()> hook;
    {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [&] { return !held_; });
      hook = on_sleep;
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    now_ += d;
  }
  // Moves time without a wait, for example past a PIN's lifetime.
  void advance(std::chrono::steady_clock::duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
  }
  // While held, every sleep_for blocks, which keeps a poller from making its first attempt.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  // Clears the flag under the lock and then wakes all blocked sleepers.
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  // Read under the lock on each wait, so tests set it before starting a sign-in.
  std::function<void()> on_sleep;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::chrono::steady_clock::time_point now_{};
};

class FakeBrowser final : public AppServices {
 public:
  void emit_event(std::string_view, const nlohmann::json&) override {}
  // Records every address, even when a failure is configured.
  Result<void> open_in_browser(std::string_view url) override {
    std::lock_guard lock(mutex);
    opened.emplace_back(url);
    if (failure) return fail(*failure);
    return {};
  }
  std::mutex mutex;
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

// The account service on 127.0.0.1: a PIN on POST, the PIN's state on GET.
class FakeAccountService {
 public:
  FakeAccountService() {
    // Counts POSTs and records the strong parameter, answering with create_status and create_body,
    // which tests change between calls.
    server_.Post("/api/v2/pins", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      ++posts;
      strong = req.get_param_value("strong");
      res.status = create_status;
      res.set_content(create_body, "application/json");
    });
    // Matches a numeric PIN id and records it. The answer is copied under the lock so tests can
    // change poll_answer while requests arrive.
    server_.Get(R"(/api/v2/pins/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::pair<int, std::string> answer;
      {
        std::lock_guard lock(mutex);
        ++polls;
        polled_pin = req.matches[1];
        answer = poll_answer;
      }
      res.status = answer.first;
      res.set_content(answer.second, "application/json");
    });
    // Binds to a free loopback port and serves on its own thread, spinning until it runs so that
    // the first request is not refused.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  // stop must come before join, or the listening thread never returns.
  ~FakeAccountService() {
    server_.stop();
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer_polls(int status, std::string body) {
    std::lock_guard lock(mutex);
    poll_answer = {status, std::move(body)};
  }

  std::mutex mutex;
  int create_status = 201;
  // The default PIN has an 1800 s lifetime.
  std::string create_body =
      Json{{"id", kPinId}, {"code", kCode}, {"expiresIn", 1800}, {"product", "x"}, {"qr", "https://x/y"}}.dump();
  // With no token in the default poll answer, pollers keep asking.
  std::pair<int, std::string> poll_answer{200, R"({"authToken":null})"};
  int posts = 0;
  int polls = 0;
  std::string strong;
  std::string polled_pin;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Everything written to file descriptor 1 while it lives.
class StdoutCapture {
 public:
  // Flushes first so earlier buffered output is not captured, saves descriptor 1, and points it at
  // a temp file.
  StdoutCapture() {
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
  }
  ~StdoutCapture() { restore(); }
  // Restores first, which flushes stdout, so the file holds everything before it is read.
  std::string text() {
    restore();
    return kestrova::testing::read_file(file_);
  }

 private:
  // saved_ set to -1 makes this run once, so text() followed by the destructor is fine.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }
  kestrova::testing::TempDir dir_;
  std::string file_ = dir_.str() + "/stdout";
  int saved_ = -1;
};

// Waits up to 2000 × 10 ms of real time for the poller count to reach zero.
void wait_for_pollers() {
  for (int i = 0; i < 2000 && running_pin_pollers() != 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(running_pin_pollers(), 0u) << "a poller did not end";
}

std::string authorized_json() { return R"({"status":"authorized","token":")" + std::string(kToken) + R"("})"; }

// A default LoginState stands in when no state is stored.
LoginState current_state() {
  return login_state_slot().with_lock([](LoginStateSlot::Held& held) { return held.state.value_or(LoginState{}); });
}

class SignIn : public ::testing::Test {
 protected:
  // The fakes are installed before the sign-out, so every test starts from a signed-out state.
  void SetUp() override {
    set_account_service_settings({service.address(), kPage, std::nullopt});
    set_sign_in_clock(clock);
    plex_logout();
  }
  void TearDown() override {
    // Releasing first lets held pollers run to their end, so wait_for_pollers can succeed before
    // the hook and clock are cleared.
    clock->release();
    wait_for_pollers();
    clock->on_sleep = nullptr;
    set_sign_in_clock(nullptr);
    reset_account_service_settings();
  }
  // Errors are prefixed with ERR so a failure is visible in string comparisons.
  std::string status_json() {
    auto s = plex_login_status();
    return s ? json::write_compact(*s) : "ERR " + s.error();
  }

  FakeAccountService service;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
};

}  // namespace

// Both object and array forms are read, fields may come in any order, unknown fields are ignored
// and expiresIn is optional. Duplicates, missing fields, trailing text and short arrays are errors
// with line and column.
TEST(PinCreateResp, ReadsObjectsAndShortArrays) {
  struct Case {
    const char* body;
    std::string expected;  // "id code expiresIn" or the error
  };
  auto show = [](const Result<PinCreateResp>& r) {
    if (!r) return "ERR " + r.error();
    return std::to_string(r->id) + " " + r->code + " " + (r->expiresIn ? std::to_string(*r->expiresIn) : "-");
  };
  const Case cases[] = {
      {R"({"id":5,"code":"ab","expiresIn":900,"clientIdentifier":"x"})", "5 ab 900"},
      {R"( {"code":"ab","id":-7} )", "-7 ab -"},
      {R"([5,"ab"])", "5 ab -"},
      {R"([5,"ab",0])", "5 ab 0"},
      {R"({"id":5,"code":"ab","id":6})", "ERR duplicate field `id` at line 1 column 25"},
      {R"({"id":5})", "ERR missing field `code` at line 1 column 8"},
      {R"({"id":5,"code":"ab"} x)", "ERR trailing characters at line 1 column 22"},
      {R"([5])", "ERR invalid length 1, expected struct PinCreateResp with 3 elements at line 1 column 2"},
      {"<html>", "ERR expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(read_pin_create_resp(c.body)), c.expected) << c.body;
}

// Only the code is percent-encoded, with the same unreserved set as tokens, and both values follow
// "#?" after /auth.
TEST(SignInPage, AddressEncodesTheCodeAndTheClientIdentifier) {
  EXPECT_EQ(sign_in_page_url("https://a.example", "0b1d-X", "a b+"), "https://a.example/auth#?clientID=0b1d-X&code=a%20b%2B");
  EXPECT_EQ(sign_in_page_url("https://a", "c", "é/&#~._-"), "https://a/auth#?clientID=c&code=%C3%A9%2F%26%23~._-");
}

// Raw bytes are compared, so header order matters. This set differs from the media-server one in
// version, device and its single Accept header. Not being a fixture test, it installs and resets
// the settings and clock itself.
TEST(SignInHeaders, ThePinRequestsCarryTheSignInHeaderSetInOrder) {
  using kestrova::testing::http_answer;
  kestrova::testing::RawHttpServer server(
      {http_answer(201, R"({"id":734950112,"code":"q7xk2m9wpd4f"})"), http_answer(200, R"({"authToken":"t"})")});
  set_account_service_settings({server.url(), kPage, std::nullopt});
  auto clock = std::make_shared<FakeClock>();
  set_sign_in_clock(clock);
  auto browser = std::make_shared<FakeBrowser>();
  auto start = plex_login(browser);
  ASSERT_TRUE(start) << start.error();
  wait_for_pollers();
  const std::string headers = "Host: " + server.address() +
                              "\r\n"
                              "X-Plex-Client-Identifier: " + start->client_id +
                              "\r\n"
                              "X-Plex-Product: Kestrova\r\n"
                              "X-Plex-Version: 0.1.0\r\n"
                              "X-Plex-Device-Name: Kestrova\r\n"
                              "X-Plex-Device: linux\r\n"
                              "X-Plex-Platform: linux\r\n"
                              "Accept: application/json\r\n";
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "POST /api/v2/pins?strong=true HTTP/1.1\r\n" + headers + "Content-Length: 0\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n");
  // The poll uses the PIN id from the create answer in its path.
  EXPECT_EQ(requests[1], "GET /api/v2/pins/734950112 HTTP/1.1\r\n" + headers + "\r\n");
  EXPECT_EQ(plex_login_status()->status, "authorized");
  set_sign_in_clock(nullptr);
  reset_account_service_settings();
}

TEST_F(SignIn, ANewSignInIsPendingWithAFreshClientIdAndOpensTheBrowserOnce) {
  // Holding before plex_login keeps the poller from polling until release.
  clock->hold();  // the poller waits before its first attempt
  auto before = sign_in_client_id();
  auto start = plex_login(browser);
  ASSERT_TRUE(start) << start.error();
  EXPECT_EQ(start->status, "pending");
  EXPECT_EQ(start->code, kCode);
  EXPECT_TRUE(is_uuid_v4_text(start->client_id));
  // A new sign-in never reuses the earlier identifier.
  EXPECT_NE(std::optional(start->client_id), before);
  EXPECT_EQ(start->auth_url, std::string(kPage) + "/auth#?clientID=" + start->client_id + "&code=" + kCode);
  EXPECT_EQ(service.strong, "true");
  EXPECT_EQ(browser->opened, std::vector<std::string>{start->auth_url});
  EXPECT_EQ(sign_in_client_id(), start->client_id);
  auto ids = plex::client_identifier();
  EXPECT_EQ(ids.value_or(""), start->client_id) << "media-server requests carry the sign-in's identifier";
  auto state = current_state();
  EXPECT_EQ(state.pin_id, kPinId);
  EXPECT_EQ(state.expires_in, 1800);
  EXPECT_EQ(status_json(), R"({"status":"pending","token":null})");

  // Again while pending: the same sign-in, no request, no browser.
  auto again = plex_login(browser);
  ASSERT_TRUE(again);
  EXPECT_EQ(json::write_compact(*again), json::write_compact(*start));
  EXPECT_EQ(service.posts, 1);
  EXPECT_EQ(browser->opened.size(), 1u);

  // The token answer is set before release, so the first poll authorizes.
  service.answer_polls(200, Json{{"authToken", kToken}}.dump());
  clock->release();
  wait_for_pollers();
  EXPECT_EQ(status_json(), authorized_json());
  EXPECT_EQ(service.polled_pin, std::to_string(kPinId));

  // A new sign-in after an authorized one: new identifier, pending, no token until it settles.
  clock->hold();
  auto next = plex_login(browser);
  ASSERT_TRUE(next);
  EXPECT_NE(next->client_id, start->client_id);
  EXPECT_EQ(service.posts, 2);
  EXPECT_EQ(status_json(), R"({"status":"pending","token":null})");
}

// The first PIN's lifetime is 1800 s, so advancing by that much makes it expired. The next
// plex_login posts a new PIN and opens the browser again, and the final 404 lets both pollers end.
TEST_F(SignIn, APendingSignInIsNotReusedOnceItsPinHasExpired) {
  clock->hold();
  ASSERT_TRUE(plex_login(browser));
  clock->advance(1800s);
  auto again = plex_login(browser);
  ASSERT_TRUE(again);
  EXPECT_EQ(service.posts, 2);
  EXPECT_EQ(browser->opened.size(), 2u);
  service.answer_polls(404, "");
}

// An expiresIn of zero, a negative value or none gives 120, while 45 is kept. Each 404 lets the
// poller end, so the next login is a fresh one.
TEST_F(SignIn, PinLifetimeIsTheServicesWhenPositiveElse120) {
  const std::pair<std::string, std::int64_t> cases[] = {
      {R"({"id":1001,"code":"c","expiresIn":0})", 120},
      {R"({"id":1002,"code":"c","expiresIn":-5})", 120},
      {R"([1003,"c"])", 120},
      {R"({"id":1004,"code":"c","expiresIn":45})", 45},
  };
  service.answer_polls(404, "");
  for (const auto& [body, lifetime] : cases) {
    service.create_body = body;
    ASSERT_TRUE(plex_login(browser)) << body;
    EXPECT_EQ(current_state().expires_in, lifetime) << body;
    wait_for_pollers();
  }
}

// The state is compared as client id, PIN id and status text, and none may change on a failed
// create.
TEST_F(SignIn, FailuresToCreateAPinLeaveTheStateAsItWas) {
  service.answer_polls(404, "");
  auto state_text = [] {
    auto s = current_state();
    return s.client_id + " " + std::to_string(s.pin_id) + " " + std::string(auth_status_text(s.status));
  };
  const std::string before = state_text();
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  // A failing status gives its reason phrase, or <unknown status code> for 599, followed by the
  // body. A body that will not parse gives the reader's error with its position.
  const Case cases[] = {
      {500, "down for maintenance", "create pin http 500 Internal Server Error: down for maintenance"},
      {401, R"({"error":"no"})", R"(create pin http 401 Unauthorized: {"error":"no"})"},
      {599, "odd", "create pin http 599 <unknown status code>: odd"},
      {201, "<html>", "create pin parse error: expected value at line 1 column 1"},
      {201, R"({"id":"5","code":"c"})", "create pin parse error: invalid type: string \"5\", expected i64 at line 1 column 9"},
  };
  for (const auto& c : cases) {
    service.create_status = c.status;
    service.create_body = c.body;
    auto r = plex_login(browser);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.expected);
    EXPECT_EQ(state_text(), before);
  }
  // A refused connection also leaves the state unchanged, opens no browser and starts no poller.
  set_account_service_settings(
      {"http://127.0.0.1:" + std::to_string(kestrova::testing::closed_loopback_port()), kPage, std::nullopt});
  auto refused = plex_login(browser);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("create pin error: could not connect to http://127.0.0.1:")) << refused.error();
  EXPECT_EQ(state_text(), before);
  EXPECT_TRUE(browser->opened.empty());
  EXPECT_EQ(running_pin_pollers(), 0u);
}

// When the browser fails, the sign-in is marked expired and no poller runs.
TEST_F(SignIn, WithoutABrowserTheSignInIsNotLeftPending) {
  browser->failure = "no default browser";
  auto r = plex_login(browser);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to open browser: no default browser");
  EXPECT_EQ(status_json(), R"({"status":"expired","token":null})");
  EXPECT_EQ(running_pin_pollers(), 0u);

  // Only an https sign-in page is ever handed to the browser.
  browser->failure.reset();
  browser->opened.clear();
  // An http page is refused before the browser is called.
  set_account_service_settings({service.address(), "http://127.0.0.1:9", std::nullopt});
  r = plex_login(browser);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to open browser: the sign-in page's address is not https");
  EXPECT_TRUE(browser->opened.empty());
  EXPECT_EQ(status_json(), R"({"status":"expired","token":null})");
  EXPECT_EQ(service.posts, 2) << "an expired sign-in is never reused";
}

// A token is taken from authToken, or from auth_token when authToken is null, and a 404 means
// expired. Each case starts a new sign-in because the previous one settled.
TEST_F(SignIn, ThePollerSettlesFromEachKindOfAnswer) {
  struct Case {
    int status;
    std::string body;
    std::string status_json;
    std::string last_line;
  };
  const Case cases[] = {
      {200, Json{{"authToken", kToken}}.dump(), authorized_json(),
       "Updated login state: status=Authorized, has_token=true, poll_count=1"},
      {200, Json{{"authToken", nullptr}, {"auth_token", "other"}}.dump(),
       R"({"status":"authorized","token":"other"})", "Updated login state: status=Authorized, has_token=true, poll_count=1"},
      {404, "gone", R"({"status":"expired","token":null})",
       "Updated login state: status=Expired, has_token=false, poll_count=1"},
  };
  for (const auto& c : cases) {
    service.answer_polls(c.status, c.body);
    StdoutCapture out;
    ASSERT_TRUE(plex_login(browser));
    wait_for_pollers();
    std::string text = out.text();
    EXPECT_EQ(status_json(), c.status_json);
    EXPECT_NE(text.find(c.last_line + "\n"), std::string::npos) << text;
    if (c.status == 404) {
      EXPECT_NE(text.find("Poll response 1: expired=true, has_token=false\n"), std::string::npos) << text;
    }
  }
}

// A numeric authToken is not taken as a token, so the poller asks again. The third wait switches
// to an auth_token answer, so the third attempt authorizes after exactly three waits.
TEST_F(SignIn, AnAnswerWithoutATokenIsAskedAgainASecondLater) {
  int sleeps = 0;
  clock->on_sleep = [&] {
    if (++sleeps == 3) service.answer_polls(200, Json{{"auth_token", kToken}}.dump());
  };
  service.answer_polls(200, R"({"authToken":5,"other":1})");
  StdoutCapture out;
  ASSERT_TRUE(plex_login(browser));
  wait_for_pollers();
  std::string text = out.text();
  EXPECT_NE(text.find("Poll response 2: expired=false, has_token=false\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Updated login state: status=Authorized, has_token=true, poll_count=3\n"), std::string::npos) << text;
  EXPECT_EQ(sleeps, 3) << "one wait of a second before each attempt, nothing more";
}

// Every poll fails. The time is on the fake clock, so the deadline shows as exactly 300 s, and no
// 101st attempt is made.
TEST_F(SignIn, APersistentServerErrorEndsExpiredAtTheDeadline) {
  service.answer_polls(500, "broken");
  auto start_time = clock->now();
  StdoutCapture out;
  ASSERT_TRUE(plex_login(browser));
  wait_for_pollers();
  std::string text = out.text();
  EXPECT_EQ(status_json(), R"({"status":"expired","token":null})");
  // Each attempt waits one second, then two more after its failure: 100 attempts fit in 300 s.
  EXPECT_NE(text.find("Poll error 1: poll pin http 500 Internal Server Error: broken\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Poll error 100: "), std::string::npos);
  EXPECT_EQ(text.find("Poll error 101: "), std::string::npos);
  EXPECT_NE(text.find("Updated login state: status=Expired, has_token=false, poll_count=100\n"), std::string::npos);
  EXPECT_EQ(clock->now() - start_time, 300s);
}

// The sign-out runs in the hook before the first poll. The poller still receives a token but
// writes nothing, so no Updated line appears and the state stays idle.
TEST_F(SignIn, ASignOutDuringPollingIsNeverUndone) {
  service.answer_polls(200, Json{{"authToken", kToken}}.dump());
  clock->on_sleep = [] { plex_logout(); };
  StdoutCapture out;
  ASSERT_TRUE(plex_login(browser));
  wait_for_pollers();
  std::string text = out.text();
  EXPECT_NE(text.find("Poll response 1: expired=false, has_token=true\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Updated login state"), std::string::npos) << text;
  EXPECT_EQ(status_json(), R"({"status":"idle","token":null})");
}

// The first poller stays blocked through the sign-out, so two pollers run at once. Each wait
// switches the answer to a token, so either poller may receive it.
TEST_F(SignIn, AnOldPollerNeverSettlesANewerSignIn) {
  clock->hold();
  auto first = plex_login(browser);
  ASSERT_TRUE(first);
  plex_logout();
  service.create_body = R"({"id":734950999,"code":"second"})";
  auto second = plex_login(browser);
  ASSERT_TRUE(second);
  EXPECT_EQ(running_pin_pollers(), 2u);
  // The service answers the first PIN with a token and the second with nothing yet.
  service.answer_polls(200, R"({})");
  clock->on_sleep = [this] {
    std::lock_guard lock(service.mutex);
    service.poll_answer = {200, Json{{"authToken", "old-pin-token"}}.dump()};
  };
  clock->release();
  wait_for_pollers();
  // Whichever poller got the token, only the second PIN's could write, and its answer was the
  // token too, so the state is the second sign-in's.
  auto state = current_state();
  EXPECT_EQ(state.client_id, second->client_id);
  EXPECT_EQ(state.pin_id, 734950999);
}

// A sign-out keeps the client identifier, and a status check prints exactly two lines.
TEST_F(SignIn, StatusAfterSignOutIsIdleWithTheSameClientId) {
  auto before = sign_in_client_id();
  plex_logout();
  EXPECT_EQ(sign_in_client_id(), before);
  StdoutCapture out;
  EXPECT_EQ(status_json(), R"({"status":"idle","token":null})");
  EXPECT_EQ(out.text(), "Checking login status...\nCurrent login status: Idle, has_token: false\n");
}

// The 503 body echoes the code and PIN id, and the log shows both as <redacted>. Progress lines
// print their labels with no value after the colon.
TEST_F(SignIn, StandardOutputNeverHoldsTheSecretsOfASignIn) {
  int sleeps = 0;
  clock->on_sleep = [&] {
    ++sleeps;
    if (sleeps == 1) service.answer_polls(503, std::string("pin ") + kCode + " id " + std::to_string(kPinId));
    if (sleeps == 3) service.answer_polls(200, Json{{"authToken", kToken}}.dump());
  };
  StdoutCapture out;
  auto start = plex_login(browser);
  ASSERT_TRUE(start);
  wait_for_pollers();
  ASSERT_TRUE(plex_login_status());
  plex_logout();
  std::string text = out.text();
  EXPECT_NE(text.find("Starting Plex login process...\nCreating Plex PIN...\nCreated PIN with ID:\nAuth URL:\n"
                      "Saving login state...\nOpening browser for authentication...\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Poll error 1: poll pin http 503 Service Unavailable: pin <redacted> id <redacted>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Current login status: Authorized, has_token: true\n"), std::string::npos) << text;
  for (const std::string& secret : {std::string(kToken), std::string(kCode), std::to_string(kPinId), start->auth_url}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
  }
}

TEST_F(SignIn, TheCommandsAnswerThePagesShapes) {
  service.answer_polls(200, Json{{"authToken", kToken}}.dump());
  std::promise<CommandAnswer> promise;
  // The answer arrives through the callback, so the promise lets the test wait for it on whatever
  // thread it comes.
  CommandCall call{"plex_login", Json::object(), [&](CommandAnswer a) { promise.set_value(std::move(a)); }, browser};
  ASSERT_TRUE(dispatch_command(std::move(call)));
  auto answer = promise.get_future().get();
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_TRUE(answer.body.starts_with(R"({"status":"pending","code":")" + std::string(kCode) + R"(","client_id":")"));
  wait_for_pollers();
  EXPECT_EQ(kestrova::testing::call_command("plex_login_status").body,
            authorized_json());
  // plex_logout answers JSON null.
  EXPECT_EQ(kestrova::testing::call_command("plex_logout").body, "null");
  EXPECT_EQ(kestrova::testing::call_command("plex_login_status").body, R"({"status":"idle","token":null})");
}

// Runs the command-line tool in its own process, so no sign-in exists yet, and compares its whole
// standard output.
TEST(SignInCommands, BeforeAnySignInTheStatusIsIdleWithoutAToken) {
  auto result = kestrova::testing::run_shell(std::string("'") + KESTROVA_CALL_PATH + "' plex_login_status");
  EXPECT_EQ(result.out, "Checking login status...\nNo active login session found\nOK {\"status\":\"idle\",\"token\":null}\n");
}
