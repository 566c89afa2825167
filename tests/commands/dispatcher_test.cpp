/*
 * Tests the command layer: the table of named commands, how dispatch_command matches a name and
 * turns JSON or byte arguments into exact error texts, and how each answer comes back through the
 * callback carried in a CommandCall. Most checks go through call_command, which waits for the
 * answer; tests that care about order or timing call dispatch_command directly and collect answers
 * with promises. A FIFO made by make_fifo holds a write_text_file task inside its write until
 * drain_fifo reads the pipe, which lets tests freeze a task mid-flight. The last test checks that
 * an AppServices shell can veto file writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::call_command;
using Json = nlohmann::json;

namespace {

// Folds an answer into one string, "OK " or "ERR " plus the body, so each expectation is a single
// text comparison.
std::string outcome(const CommandAnswer& a) { return (a.ok ? "OK " : "ERR ") + a.body; }

// Json::parse throws on malformed text, so every args string in the cases must be valid JSON even
// when its values are wrong.
std::string run(const std::string& name, std::string_view args) { return outcome(call_command(name, Json::parse(args))); }

}  // namespace

TEST(CommandTable, HasTheThirtyEightCommandsInTheirModes) {
  const auto& table = command_table();
  ASSERT_EQ(table.size(), 38u);
  std::set<std::string_view> names;
  int tasks = 0;
  std::set<std::string_view> changing_files;
  for (const auto& e : table) {
    names.insert(e.name);
    // Every command name must be 10 to 30 characters long.
    EXPECT_GE(e.name.size(), 10u);
    EXPECT_LE(e.name.size(), 30u);
    // Any mode other than Synchronous counts as a task; 17 of the 38 commands are tasks.
    if (e.mode != CommandMode::Synchronous) ++tasks;
    // The five names collected here must match the set below exactly, so adding or removing a
    // file-changing command breaks this test.
    if (e.changes_files()) changing_files.insert(e.name);
  }
  EXPECT_EQ(names.size(), 38u);
  EXPECT_EQ(tasks, 17);
  // The tasks the program waits for before it exits.
  EXPECT_EQ(changing_files, (std::set<std::string_view>{"apply_video_renames", "apply_renames", "undo_last_rename",
                                                        "cleanup_empty_folders", "write_text_file"}));
}

TEST(Dispatcher, MatchesNamesExactly) {
  // Near misses: wrong case, a trailing space, a missing last letter, the empty name and an
  // unknown word; none may match.
  for (std::string name : {"Test_mapping", "test_mapping ", "test_mappin", "", "nope"}) {
    bool answered = false;
    CommandCall call{name, Json::object(), [&](CommandAnswer) { answered = true; }, nullptr};
    // For an unknown name dispatch_command returns false and never calls the callback.
    EXPECT_FALSE(dispatch_command(std::move(call))) << "'" << name << "'";
    EXPECT_FALSE(answered);
  }
  // call_command still produces an ERR answer for an unknown name; the double space comes from the
  // trailing space in the name.
  EXPECT_EQ(outcome(call_command("test_mapping ", Json::object())), "ERR Command test_mapping  not found");
}

TEST(Dispatcher, ReadsArgumentsByKindWithExactTexts) {
  struct Case {
    std::string command, args, expected;
  };
  // Integers are checked by kind: 1e3 is parsed as a float, and 18446744073709551616 (2^64)
  // overflows u64, so the JSON parser keeps it as a float and the error says "floating point". -1
  // and 2147483648 (2^31, one past the i32 maximum) are integers of the wrong range, so they read
  // "invalid value".
  const Case cases[] = {
      {"test_mapping", R"({"serverId":"a","plexRoot":"b"})",
       "ERR invalid args `localRoot` for command `test_mapping`: command test_mapping missing required key localRoot"},
      {"write_text_file", R"({"path":null,"contents":""})",
       "ERR invalid args `path` for command `write_text_file`: invalid type: null, expected a string"},
      {"fetch_tv_shows", R"({"server":"127.0.0.1:1","libraryKey":"1","start":-1})",
       "ERR invalid args `start` for command `fetch_tv_shows`: invalid value: integer `-1`, expected u64"},
      {"fetch_tv_shows", R"({"server":"127.0.0.1:1","libraryKey":"1","size":1e3})",
       "ERR invalid args `size` for command `fetch_tv_shows`: invalid type: floating point `1000.0`, expected u64"},
      {"fetch_tv_shows", R"({"server":"127.0.0.1:1","libraryKey":"1","size":18446744073709551616})",
       "ERR invalid args `size` for command `fetch_tv_shows`: invalid type: floating point `18446744073709551616.0`, expected u64"},
      {"fetch_tv_shows", R"({"server":"127.0.0.1:1","libraryKey":"1","token":5})",
       "ERR invalid args `token` for command `fetch_tv_shows`: invalid type: integer `5`, expected a string"},
      {"search_content", R"({"server":"127.0.0.1:1","query":"q","sectionId":1.5})",
       "ERR invalid args `sectionId` for command `search_content`: invalid type: floating point `1.5`, expected i32"},
      {"search_content", R"({"server":"127.0.0.1:1","query":"q","sectionId":2147483648})",
       "ERR invalid args `sectionId` for command `search_content`: invalid value: integer `2147483648`, expected i32"},
      {"search_content", R"({"server":"127.0.0.1:1","query":"q","sectionId":"1"})",
       "ERR invalid args `sectionId` for command `search_content`: invalid type: string \"1\", expected i32"},
      {"plex_scan_subnet", R"({"port":70000})",
       "ERR invalid args `port` for command `plex_scan_subnet`: invalid value: integer `70000`, expected u16"},
      {"plex_scan_subnet", R"({"includeHttps":"yes"})",
       "ERR invalid args `includeHttps` for command `plex_scan_subnet`: invalid type: string \"yes\", expected a boolean"},
      {"plex_scan_subnet", R"({"hosts":["a",1]})",
       "ERR invalid args `hosts` for command `plex_scan_subnet`: invalid type: integer `1`, expected a string"},
      {"plex_discover", R"({"hints":"a"})",
       "ERR invalid args `hints` for command `plex_discover`: invalid type: string \"a\", expected a sequence"},
      // Two bad arguments: only the first in reading order.
      {"fetch_show_episodes", R"({"showRatingKey":"1","start":-5})",
       "ERR invalid args `server` for command `fetch_show_episodes`: command fetch_show_episodes missing required key server"},
      {"apply_video_renames", R"({"request":{"operations":[],"server_id":"x"}})",
       "ERR invalid args `request` for command `apply_video_renames`: missing field `_settings`"},
      {"apply_video_renames", R"({"request":null})",
       "ERR invalid args `request` for command `apply_video_renames`: invalid type: null, expected struct ApplyRenamesRequest"},
      {"sanitize_filename_cmd", R"({"filename":"a","settings":{"separators":"x","wildcards":"x","brackets":"x","general":"x"}})",
       "ERR invalid args `settings` for command `sanitize_filename_cmd`: missing field `quotes`"},
      {"generate_mappings_checksum_cmd", R"({"serverId":"s","mappings":{}})",
       "ERR invalid args `mappings` for command `generate_mappings_checksum_cmd`: invalid type: map, expected a sequence"},
      {"save_show_mapping_cache", R"({"serverId":"s","libraryId":"1","cache":{"lastUpdated":1,"mappingsChecksum":""}})",
       "ERR invalid args `cache` for command `save_show_mapping_cache`: missing field `shows`"},
      {"save_settings", "{}",
       "ERR invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
  };
  // The command and its args are printed on failure, which tells apart cases that share a command.
  for (const auto& c : cases) EXPECT_EQ(run(c.command, c.args), c.expected) << c.command << " " << c.args;
}

TEST(Dispatcher, ArgumentsThatPassReachTheWork) {
  // TempHome keeps the write from save_settings out of the real home directory.
  kestrova::testing::TempHome home;  // save_settings really writes
  // Optional arguments given as null, unknown keys, and `app` from the page change nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"fetch_tv_shows", R"({"server":"127.0.0.1:1","libraryKey":"1","query":null,"start":null,"server_id":"x","app":5})"},
      {"plex_scan_subnet", R"({"port":65535,"timeoutMs":0,"hosts":[],"runId":null})"},
      {"search_content", R"({"server":"127.0.0.1:1","query":"q","sectionId":-2147483648,"limit":0})"},
      {"save_settings", R"({"settings":null})"},
  };
  for (const auto& [command, args] : cases) {
    auto answer = call_command(command, Json::parse(args));
    // Whatever the work answers, it is not an argument fault.
    EXPECT_EQ(answer.body.rfind("invalid args", 0), std::string::npos) << command << ": " << answer.body;
  }
}

// A server's JSON answer reaches the page as the text written from it: keys sorted at every
// level, numbers as they were, nothing read back into a tree on the way.
TEST(Dispatcher, AWrittenAnswerTextIsTheAnswer) {
  kestrova::testing::TempHome home;
  const std::string body = R"( {"z":[1.5,18446744073709551615,-0.0],"b":"\u00e9\n","a":{"x":null},"a":{"c":true}} )";
  for (const char* command : {"fetch_library_content", "fetch_show_episodes"}) {
    // A fresh server for each command, since each server is given one answer.
    kestrova::testing::RawHttpServer server({kestrova::testing::http_answer(200, body)});
    // One argument set serves both commands, because keys a command does not read are ignored, as
    // the test above shows.
    const Json args = {{"server", server.address()}, {"libraryKey", "1"}, {"showRatingKey", "1"}};
    EXPECT_EQ(outcome(call_command(command, args)),
              "OK {\"a\":{\"c\":true},\"b\":\"\xC3\xA9\\n\",\"z\":[1.5,18446744073709551615,-0.0]}")
        << command;
  }
}

TEST(Dispatcher, BytesPayloadFailsEveryArgumentButTheApplication) {
  std::promise<CommandAnswer> p;
  // RawBody sends bytes instead of JSON; the error names serverId, the first argument read.
  CommandCall call{"test_mapping", RawBody{1, 2, 3}, [&](CommandAnswer a) { p.set_value(std::move(a)); }, nullptr};
  // A known name makes dispatch_command return true; the answer arrives later through the promise.
  ASSERT_TRUE(dispatch_command(std::move(call)));
  EXPECT_EQ(outcome(p.get_future().get()),
            "ERR invalid args `serverId` for command `test_mapping`: command test_mapping expected a value for key "
            "serverId but the IPC call used a bytes payload");
}

TEST(Dispatcher, TaskAnswersMayArriveInTheOppositeOrder) {
  kestrova::testing::TempDir dir;
  // Opening a FIFO for writing blocks until a reader opens it, so a write to it does not finish on
  // its own.
  const auto fifo = dir.path() / "slow";
  ASSERT_TRUE(kestrova::testing::make_fifo(fifo));

  std::mutex m;
  std::vector<std::string> order;
  std::promise<void> both;
  // The callback captures who by value because the std::string argument of record is gone once
  // record returns.
  auto record = [&](std::string who) {
    return [&, who](CommandAnswer a) {
      std::lock_guard lock(m);
      order.push_back(who + (a.ok ? " ok" : " " + a.body));
      if (order.size() == 2) both.set_value();
    };
  };
  // The first call blocks in its task until someone reads the pipe; the second is quick.
  ASSERT_TRUE(dispatch_command(CommandCall{"write_text_file", Json{{"path", fifo.string()}, {"contents", "slow"}},
                                           record("slow"), nullptr}));
  ASSERT_TRUE(dispatch_command(CommandCall{"write_text_file",
                                           Json{{"path", (dir.path() / "fast").string()}, {"contents", "fast"}},
                                           record("fast"), nullptr}));
  // Wait for the quick answer, then let the slow one finish.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(m);
      if (!order.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reading the pipe unblocks the slow write.
  ASSERT_TRUE(kestrova::testing::drain_fifo(fifo));
  both.get_future().wait();
  EXPECT_EQ(order, (std::vector<std::string>{"fast ok", "slow ok"}));
}

TEST(WriteTextFile, WritesReplacesAndReportsSystemErrors) {
  kestrova::testing::TempDir dir;
  const auto file = dir.path() / "out.txt";
  auto write = [&](const std::string& path, const std::string& contents) {
    return outcome(call_command("write_text_file", Json{{"path", path}, {"contents", contents}}));
  };
  // The bytes, including \r\n and the UTF-8 é, must come back unchanged, with no newline
  // conversion.
  EXPECT_EQ(write(file.string(), "a longer first text \xC3\xA9\r\n"), "OK null");
  EXPECT_EQ(kestrova::testing::read_file(file), "a longer first text \xC3\xA9\r\n");
  // A shorter text replaces the file rather than overwriting only its start.
  EXPECT_EQ(write(file.string(), "short"), "OK null");
  EXPECT_EQ(kestrova::testing::read_file(file), "short");
  // Empty contents still leave the file in place, truncated to zero bytes.
  EXPECT_EQ(write(file.string(), ""), "OK null");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  // System errors read as the error message followed by "(os error N)"; the missing parent
  // directory is not created.
  EXPECT_EQ(write((dir.path() / "missing" / "x.txt").string(), "x"), "ERR No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  // Using a regular file as a directory gives ENOTDIR, number 20.
  EXPECT_EQ(write((file / "x.txt").string(), "x"), "ERR Not a directory (os error 20)");
  // /dev/full accepts the open but fails the write with ENOSPC, number 28.
  EXPECT_EQ(write("/dev/full", "x"), "ERR No space left on device (os error 28)");
  EXPECT_EQ(write(dir.str(), "x"), "ERR Is a directory (os error 21)");
  // A path with an embedded NUL is refused with its own message.
  EXPECT_EQ(write(file.string() + std::string(1, '\0') + "tail", "x"), "ERR file name contained an unexpected NUL byte");
  // None of the failed writes touched the file left empty above.
  EXPECT_EQ(kestrova::testing::read_file(file), "");
}

TEST(Dispatcher, LeavingWaitsForTasksThatChangeFiles) {
  kestrova::testing::TempDir dir;
  const auto fifo = dir.path() / "slow";
  ASSERT_TRUE(kestrova::testing::make_fifo(fifo));
  std::promise<CommandAnswer> answered;
  ASSERT_TRUE(dispatch_command(CommandCall{"write_text_file", Json{{"path", fifo.string()}, {"contents", "x"}},
                                           [&](CommandAnswer a) { answered.set_value(std::move(a)); }, nullptr}));
  // Atomic because the leaving thread sets the flag while the test thread reads it.
  std::atomic<bool> waited{false};
  std::thread leaving([&] {
    wait_for_file_tasks();
    waited = true;
  });
  // 100 ms gives wait_for_file_tasks time to return early if it did not wait; it does not prove
  // the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(waited) << "the write is still blocked on the pipe";
  ASSERT_TRUE(kestrova::testing::drain_fifo(fifo));
  // Joined only after the drain, since before it wait_for_file_tasks must still be blocked.
  leaving.join();
  EXPECT_TRUE(waited);
  EXPECT_TRUE(answered.get_future().get().ok);
}

namespace {

// A shell whose save dialog gave one path in this run.
class SaveDialogShell final : public AppServices {
 public:
  explicit SaveDialogShell(std::string chosen) : chosen_(std::move(chosen)) {}
  void emit_event(std::string_view, const Json&) override {}
  // Only an exact string match passes, so chosen + "/" is refused even though it names the same
  // place.
  Result<void> may_write_chosen_file(std::string_view path) override {
    if (path == chosen_) return {};
    return fail("Refusing to write " + std::string(path) + ": it was not chosen in a save dialog");
  }

 private:
  std::string chosen_;
};

}  // namespace

TEST(Dispatcher, FileWritesGoOnlyWhereTheShellSaysTheUserChose) {
  kestrova::testing::TempHome home;
  const auto dir = home.path();
  const std::string chosen = (dir / "chosen.json").string();
  auto shell = std::make_shared<SaveDialogShell>(chosen);
  // Each refused path is tried with both commands that write files.
  for (const std::string& other : {(dir / "other.json").string(), (dir / ".bashrc").string(), chosen + "/"}) {
    EXPECT_EQ(outcome(call_command("write_text_file", {{"path", other}, {"contents", "x"}}, shell)),
              "ERR Refusing to write " + other + ": it was not chosen in a save dialog");
    EXPECT_EQ(outcome(call_command("export_diagnostic_bundle_zip", {{"targetPath", other}}, shell)),
              "ERR Refusing to write " + other + ": it was not chosen in a save dialog");
    // A refused write leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(other));
  }
  EXPECT_EQ(outcome(call_command("write_text_file", {{"path", chosen}, {"contents", "{}"}}, shell)), "OK null");
  EXPECT_EQ(kestrova::testing::read_file(chosen), "{}");

  // Without a dialog (kestrova-call, a test's handle) the command writes where it is told.
  const std::string told = (dir / "told.txt").string();
  EXPECT_EQ(outcome(call_command("write_text_file", {{"path", told}, {"contents", "t"}},
                                 std::make_shared<kestrova::testing::RecordingApp>())),
            "OK null");
  EXPECT_EQ(kestrova::testing::read_file(told), "t");
}
