/*
 * Tests the error log. redact_ip_addresses, redact_plex_tokens and redact_log_context scrub
 * message and context text, and error_log_line builds one JSON line with a UTC timestamp.
 * append_error_log writes these lines to error.log in the logs folder under a TempHome. The tests
 * cover what gets masked, how the timestamp is formatted, the file's permissions, lines staying
 * whole under concurrent writers, and an append that cannot write returning while leaving whatever
 * is in the way untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/secret_text.h"
#include "logging/error_log.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::read_file;
using kestrova::testing::TempHome;
using kestrova::testing::write_file;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// The logs folder that append_error_log writes to, below the temporary home.
fs::path log_folder(const TempHome& home) { return home.path() / ".local/share/com.varnholt.kestrova/logs"; }

// Splits on '\n' without a trailing empty piece: "a\nb\n" gives {"a","b"}, so a file of N
// newline-ended lines counts N, and "" gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Whole seconds plus nanoseconds, cast to the clock's duration; at(-1, 500000000) is half a second
// before the epoch.
system_clock::time_point at(long long seconds, long long nanos) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
}

}  // namespace

TEST(ErrorLog, MasksIpv4AddressesWithUnicodeDigitsAndBoundaries) {
  // Any four dot-separated groups of one to three digits are masked, whatever their value, so 999
  // passes. In a run of five groups, the first four are masked. A letter, digit or underscore just
  // before the address blocks the match, but punctuation does not, and digits from other scripts
  // count as digits. Invalid bytes elsewhere in the text pass through.
  const std::pair<const char*, const char*> cases[] = {
      {"connect to 192.168.1.20:32400 failed", "connect to xxx.xxx.xxx.xxx:32400 failed"},
      {"10.0.0.1 and 10.0.0.2", "xxx.xxx.xxx.xxx and xxx.xxx.xxx.xxx"},
      {"999.999.999.999", "xxx.xxx.xxx.xxx"},
      {"1.2.3.4.5", "xxx.xxx.xxx.xxx.5"},
      {"1234.1.1.1", "1234.1.1.1"},
      {"a192.168.1.1", "a192.168.1.1"},
      {"é192.168.1.1", "é192.168.1.1"},  // a non-ASCII letter is a word character too
      {"_1.2.3.4", "_1.2.3.4"},
      {"(1.2.3.4)", "(xxx.xxx.xxx.xxx)"},
      {"\xD9\xA1.\xD9\xA2.\xD9\xA3.\xD9\xA4 arabic-indic", "xxx.xxx.xxx.xxx arabic-indic"},
      {"1.2.3", "1.2.3"},
      {"", ""},
      {"bad \xFF bytes 1.2.3.4 kept", "bad \xFF bytes xxx.xxx.xxx.xxx kept"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_ip_addresses(in), out) << in;
}

TEST(ErrorLog, MasksTokenValues) {
  // Only a non-empty value after X-Plex-Token=, in any letter case, is replaced, up to the next
  // '&'. Every occurrence is masked, and an already masked value comes out unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"GET http://h/x?X-Plex-Token=abc123&y=1 failed", "GET http://h/x?X-Plex-Token=<redacted>&y=1 failed"},
      {"x-plex-token=zz", "x-plex-token=<redacted>"},
      {"X-Plex-Token=", "X-Plex-Token="},
      {"X-Plex-Token=<redacted>", "X-Plex-Token=<redacted>"},
      {"a X-Plex-Token=t1 b X-Plex-Token=t2", "a X-Plex-Token=<redacted> b X-Plex-Token=<redacted>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_plex_tokens(in), out) << in;
}

TEST(ErrorLog, RedactsPathKeysAtAnyDepth) {
  Json context = Json::parse(R"({
      "original_path": "C:\\Movies\\A.mkv", "note": "from 192.168.1.5",
      "file": {"x": "1.2.3.4"}, "File": "from 1.2.3.4",
      "new_path": "C:\\", "backup_path": "", "location": "/data/media/A.mkv/", "plexPath": "/data/..",
      "nested": [{"local_root": "/mnt/10.0.0.1/Films"}, {"deeper": {"plex_root": "\\\\nas\\share"}}],
      "filePath": "/x/http:?X-Plex-Token=secret", "count": 3, "ok": true, "none": null,
      "url": "http://10.0.0.9/lib?X-Plex-Token=secret"})");
  // Path keys such as file, location and names ending in _path, Path or _root keep only their last
  // name, with either separator and a trailing slash handled. A value with no usable last name,
  // like "C:\\", "" or "/data/..", becomes just <redacted>. "File" is an ordinary key and gets
  // only address masking, and the object under file is left as it is. Numbers, booleans and null
  // pass through.
  redact_log_context(context);
  EXPECT_EQ(context, Json::parse(R"({
      "original_path": "<redacted>/A.mkv", "note": "from xxx.xxx.xxx.xxx",
      "file": {"x": "1.2.3.4"}, "File": "from xxx.xxx.xxx.xxx",
      "new_path": "<redacted>", "backup_path": "<redacted>", "location": "<redacted>/A.mkv", "plexPath": "<redacted>",
      "nested": [{"local_root": "<redacted>/Films"}, {"deeper": {"plex_root": "<redacted>"}}],
      "filePath": "<redacted>/http:?X-Plex-Token=<redacted>", "count": 3, "ok": true, "none": null,
      "url": "http://xxx.xxx.xxx.xxx/lib?X-Plex-Token=<redacted>"})"));
  // The final name keeps its address: only its folder part is hidden.
  Json address_name = {{"file", "/logs/10.0.0.1"}};
  redact_log_context(address_name);
  EXPECT_EQ(address_name["file"], "<redacted>/10.0.0.1");
}

TEST(ErrorLog, TimestampsAreUtcWithTheShortestExactFraction) {
  // The fraction uses the fewest of 3, 6 or 9 digits that hold it exactly and is left out when
  // zero. One nanosecond needs all 9.
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {at(1765102272, 0), "2025-12-07T10:11:12+00:00"},
      {at(1765102272, 123000000), "2025-12-07T10:11:12.123+00:00"},
      {at(1765102272, 123456000), "2025-12-07T10:11:12.123456+00:00"},
      {at(1765102272, 123456700), "2025-12-07T10:11:12.123456700+00:00"},
      {at(1765102272, 1), "2025-12-07T10:11:12.000000001+00:00"},
      {at(0, 0), "1970-01-01T00:00:00+00:00"},
      {at(-1, 500000000), "1969-12-31T23:59:59.500+00:00"},
  };
  for (const auto& [time, expected] : cases) {
    Json line = Json::parse(error_log_line("ERROR", "c", "m", Json::object(), time));
    EXPECT_EQ(line["ts"], expected);
  }
}

TEST(ErrorLog, AppendsOneCompactLinePerCall) {
  TempHome home;
  // A fixed clock makes both lines' ts predictable.
  const WallClock clock = [] { return at(1765102272, 123456789); };
  append_error_log("ERROR", "apply_video_renames", "Failed on 192.168.0.2:\nsecond line",
                   Json{{"server_id", "abc"}, {"original_path", "/data/a.mkv"}}, clock);
  append_error_log("ERROR", "get_settings", "two", Json::object(), clock);
  // Each call writes one compact JSON line with sorted keys, ended by '\n'. The message's own
  // newline is escaped inside the JSON, so the line stays whole. The context path and the message
  // address are masked before writing.
  EXPECT_EQ(read_file(log_folder(home) / "error.log"),
            R"({"component":"apply_video_renames","context":{"original_path":"<redacted>/a.mkv","server_id":"abc"},)"
            R"("level":"ERROR","message":"Failed on xxx.xxx.xxx.xxx:\nsecond line","ts":"2025-12-07T10:11:12.123456789+00:00"})"
            "\n"
            R"({"component":"get_settings","context":{},"level":"ERROR","message":"two","ts":"2025-12-07T10:11:12.123456789+00:00"})"
            "\n");
}

TEST(ErrorLog, TheLogIsTheUsersAloneEvenWhenAnEarlierVersionMadeIt) {
  TempHome home;
  append_error_log("ERROR", "c", "first", Json::object());
  const fs::path log = log_folder(home) / "error.log";
  // The file is created readable and writable by its owner only, and the next append restores 0600
  // after the mode was widened to 0644.
  EXPECT_EQ(fs::status(log).permissions(), fs::perms(0600));
  fs::permissions(log, fs::perms(0644));
  append_error_log("ERROR", "c", "second", Json::object());
  EXPECT_EQ(fs::status(log).permissions(), fs::perms(0600));
  EXPECT_EQ(lines_of(read_file(log)).size(), 2u);
}

TEST(ErrorLog, ConcurrentLinesStayWhole) {
  TempHome home;
  constexpr int kThreads = 8;
  constexpr int kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Long enough lines that a torn write would show.
      const std::string padding(300, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        append_error_log("ERROR", "thread" + std::to_string(t), padding, Json{{"i", i}});
      }
    });
  }
  for (auto& th : threads) th.join();
  auto lines = lines_of(read_file(log_folder(home) / "error.log"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // next[t] is the i expected next from thread t: threads may interleave, but each thread's own
  // values must rise 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  for (const auto& text : lines) {
    Json line = Json::parse(text);  // throws on a torn line
    // substr(6) skips the "thread" prefix to recover t.
    int t = std::stoi(line["component"].get<std::string>().substr(6));
    EXPECT_EQ(line["message"], std::string(300, static_cast<char>('a' + t)));
    EXPECT_EQ(line["context"]["i"], next[t]++) << "each thread's lines keep their order";
  }
}

TEST(ErrorLog, LogsFolderThatCannotBeMadeLeavesTheCallerUnharmed) {
  TempHome home;
  fs::create_directories(home.path() / ".local/share");
  // A plain file stands where the app's data folder must go, so the logs folder cannot be made.
  // The append must return and leave that file's text as it was.
  write_file(home.path() / ".local/share/com.varnholt.kestrova", "in the way");
  append_error_log("ERROR", "get_settings", "lost", Json::object());
  EXPECT_EQ(read_file(home.path() / ".local/share/com.varnholt.kestrova"), "in the way");

  // The same when error.log itself is a folder.
  fs::remove(home.path() / ".local/share/com.varnholt.kestrova");
  fs::create_directories(log_folder(home) / "error.log");
  append_error_log("ERROR", "get_settings", "lost", Json::object());
  EXPECT_TRUE(fs::is_directory(log_folder(home) / "error.log"));
}
