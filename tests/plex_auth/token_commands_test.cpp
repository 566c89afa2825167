/*
 * Exercises the secure_get_token, secure_save_token and secure_clear_token commands. They run
 * first against an in-memory store installed through set_command_token_store, then against a real
 * Secret Service keyring reached by running the kestrova-call binary from a shell. The fixture
 * installs a fresh MemoryTokenStore before each test and removes it afterwards, so the commands
 * issued in between see only that store. Replies are compared as text: "OK" followed by the JSON
 * result, or "ERR" followed by the message. The store's write counter lets tests show that refused
 * saves never reach the backend.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "plex_auth/token_commands.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::call_command;
using kestrova::testing::call_command_text;
using Json = nlohmann::json;

namespace {

// The credential store in memory: what the commands do on top of any backend.
class MemoryTokenStore final : public platform::TokenStore {
 public:
  // An empty optional means nothing is stored; read reports that as success with no value, and the
  // command answers null.
  std::optional<std::string> secret;
  // Counts every write call, repeats included, so a test can compare the count before and after
  // refused saves.
  int writes = 0;
  Result<std::optional<std::string>> read() override { return secret; }
  // Always succeeds and replaces whatever was held, so two saves in a row leave only the second
  // text.
  Result<void> write(std::string_view s) override {
    ++writes;
    secret = std::string(s);
    return {};
  }
  // Succeeds even when nothing is stored, which is what lets a second clear still answer OK null.
  Result<void> erase() override {
    secret.reset();
    return {};
  }
};

class TokenCommands : public ::testing::Test {
 protected:
  void SetUp() override { set_command_token_store(store); }
  // Uninstalls the store so the next test starts from its own fresh store rather than this one.
  void TearDown() override { set_command_token_store(nullptr); }
  // Shared so that the fixture and the command layer both hold the same store while the test runs.
  std::shared_ptr<MemoryTokenStore> store = std::make_shared<MemoryTokenStore>();
};

// Concatenates piece the given number of times, e.g. repeat("ab", 3) gives "ababab"; zero or fewer
// times gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

}  // namespace

// Clearing when nothing is stored is not an error, and reads before and after both give null.
TEST_F(TokenCommands, NothingStoredReadsNullAndClearingTwiceSucceeds) {
  EXPECT_EQ(call_command_text("secure_get_token"), "OK null");
  EXPECT_EQ(call_command_text("secure_clear_token"), "OK null");
  EXPECT_EQ(call_command_text("secure_clear_token"), "OK null");
  EXPECT_EQ(call_command_text("secure_get_token"), "OK null");
}

// An empty token is a stored value distinct from no token: it reads back as "" until cleared, then
// as null.
TEST_F(TokenCommands, SaveReplacesAndAnEmptyTokenIsStoredAsEmptyText) {
  EXPECT_EQ(call_command_text("secure_save_token", {{"token", "first"}}), "OK null");
  EXPECT_EQ(call_command_text("secure_save_token", {{"token", "second"}}), "OK null");
  EXPECT_EQ(call_command_text("secure_get_token"), R"(OK "second")");
  EXPECT_EQ(call_command_text("secure_save_token", {{"token", ""}}), "OK null");
  EXPECT_EQ(call_command_text("secure_get_token"), R"(OK "")");
  EXPECT_EQ(call_command_text("secure_clear_token"), "OK null");
  EXPECT_EQ(call_command_text("secure_get_token"), "OK null");
}

TEST_F(TokenCommands, TheLimitCountsUtf16UnitsAndARefusedTokenLeavesTheOldOne) {
  EXPECT_EQ(call_command_text("secure_save_token", {{"token", "old"}}), "OK null");
  // 1,280 units fit, whether as ASCII or as 640 characters beyond U+FFFF (two units each).
  EXPECT_EQ(call_command_text("secure_save_token", {{"token", std::string(1280, 'a')}}), "OK null");
  // 640 four-byte sequences are 2560 bytes but only 1280 UTF-16 units, so this also fits.
  EXPECT_EQ(call_command_text("secure_save_token", {{"token", repeat("\xF0\x9F\x98\x80", 640)}}), "OK null");
  // Puts "old" back before taking the write count, so the refused saves below must leave it in
  // place.
  EXPECT_EQ(call_command_text("secure_save_token", {{"token", "old"}}), "OK null");
  const int writes = store->writes;
  // Each candidate is exactly one unit over: 1281 ASCII characters, 640 pairs plus one ASCII
  // character, and 1281 two-byte sequences, which are only 2562 bytes but 1281 units.
  for (const std::string& too_long : {std::string(1281, 'a'), repeat("\xF0\x9F\x98\x80", 640) + "a",
                                      repeat("\xC3\xA9", 1281)}) {
    EXPECT_EQ(call_command_text("secure_save_token", {{"token", too_long}}),
              "ERR Attribute 'password' is longer than platform limit of 2560 chars");
  }
  EXPECT_EQ(store->writes, writes) << "nothing is written for a refused token";
  EXPECT_EQ(call_command_text("secure_get_token"), R"(OK "old")");
}

TEST_F(TokenCommands, CharactersBeyondTheBasicPlaneRoundTrip) {
  const std::string token = "t\xF0\x9F\x98\x80k\xF0\x90\x8D\x88n";  // U+1F600 and U+10348
  EXPECT_EQ(call_command_text("secure_save_token", {{"token", token}}), "OK null");
  // Compares against nlohmann's own dump of the token, so the reply must match its escaping byte
  // for byte.
  EXPECT_EQ(call_command("secure_get_token").body, Json(token).dump());
}

TEST_F(TokenCommands, AStoredSecretThatIsNotUtf8IsRefused) {
  // Placed straight into the store, bypassing save, so only the read path's UTF-8 check is tested.
  store->secret = std::string("ab\xFF\xFE", 4);
  EXPECT_EQ(call_command_text("secure_get_token"), "ERR Password cannot be UTF-8 encoded");
}

// A missing key and a wrong type both give the argument error naming the command and key, and
// neither writes.
TEST_F(TokenCommands, AMissingOrNonTextTokenIsTheArgumentError) {
  EXPECT_EQ(call_command_text("secure_save_token"), "ERR invalid args `token` for command `secure_save_token`: command "
                                      "secure_save_token missing required key token");
  // Only the prefix is checked; the text after the type is not fixed here.
  EXPECT_TRUE(call_command_text("secure_save_token", {{"token", 5}}).starts_with(
      "ERR invalid args `token` for command `secure_save_token`: invalid type: integer `5`"));
  EXPECT_EQ(store->writes, 0);
}

// The real Secret Service: a gnome-keyring-daemon on a private session bus, driven through
// kestrova-call the way a shell would.
TEST(SecretServiceTokenStore, StoresReadsReplacesAndClearsInARealKeyring) {
  kestrova::testing::TempDir dir;
  // Made owner-only (0700) and used as XDG_RUNTIME_DIR for the session below.
  std::filesystem::create_directories(dir.path() / "run");
  std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
  // Single quotes keep a path with spaces or shell characters intact inside the script.
  const std::string call = std::string("'") + KESTROVA_CALL_PATH + "'";
  kestrova::testing::write_file(
      dir.path() / "session.sh",
      "printf kestrova | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 3\n" + call +
          " secure_get_token\n" + call + " secure_save_token '{\"token\":\"first\"}'\n" + call +
          " secure_get_token\n" + call + " secure_save_token '{\"token\":\"s\\u00e9cond \\ud83d\\ude00\"}'\n" +
          call + " secure_get_token\n" + call + " secure_clear_token\n" + call + " secure_get_token\n" + call +
          " secure_clear_token\n");
  // Removes display and bus variables and points HOME and the XDG folders into the temp directory,
  // so dbus-run-session gives the script a private bus and keyring.
  const std::string command = "cd '" + dir.str() +
                              "' && env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME=\"$PWD\" "
                              "XDG_DATA_HOME=\"$PWD/data\" XDG_RUNTIME_DIR=\"$PWD/run\" dbus-run-session -- sh "
                              "session.sh 2>/dev/null";
  auto result = kestrova::testing::run_shell(command);
  EXPECT_EQ(result.status, 0) << command;
  // One line per call, eight in all; the last clear hits an already empty keyring and still
  // answers OK null.
  EXPECT_EQ(result.out,
            "OK null\nOK null\nOK \"first\"\nOK null\nOK \"s\xC3\xA9" "cond \xF0\x9F\x98\x80\"\nOK null\nOK null\nOK null\n");
}

TEST(SecretServiceTokenStore, WithoutASessionBusTheStoreCannotBeReached) {
  kestrova::testing::TempDir dir;
  // No bus address and an empty runtime folder leave nothing to connect to.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR='" +
                              dir.str() + "' '" + KESTROVA_CALL_PATH + "' ";
  for (const char* call : {"secure_get_token", "secure_clear_token", "secure_save_token '{\"token\":\"x\"}'"}) {
    auto result = kestrova::testing::run_shell(command + call + " 2>/dev/null");
    // Only the prefix is fixed; the rest comes from the bus error text.
    EXPECT_TRUE(result.out.starts_with("ERR Couldn't access platform secure storage: ")) << call << ": " << result.out;
  }
}
