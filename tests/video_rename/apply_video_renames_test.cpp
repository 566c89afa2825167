/*
 * Tests apply_video_renames. The command resolves every operation's paths through the settings'
 * path mappings for the request's server, runs the operations in order, and writes a rollback log
 * into the logs folder. Beside that log it writes a .folders list of the folders it made. The
 * fixture builds a home whose settings map srv's /data/media onto <home>/media, with helpers for
 * mappings, operations, the command call, the rollback logs found and the error-log lines. A path
 * that fails to resolve rejects the whole request before any file changes, while a failure while
 * running affects only its own operation.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/json_text.h"
#include "support/test_support.h"
#include "video_rename/apply_video_renames.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::call_command;
using testing::read_file;
using testing::TempHome;
using testing::write_file;
using namespace std::string_literals;

// A home with a settings file that maps the server "srv" folder /data/media to <home>/media.
class ApplyVideoRenames : public ::testing::Test {
 protected:
  // The second mapping belongs to a server id other than the "srv" the requests use.
  void SetUp() override {
    fs::create_directories(media() / "Movies");
    write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", media().string()),
                                                      mapping("other", "/data", (home_.path() / "x").string())})}});
  }

  static Json mapping(const std::string& server, const std::string& plex_root, const std::string& local_root) {
    return Json{{"server_id", server}, {"plex_root", plex_root}, {"local_root", local_root}};
  }
  void write_settings(const Json& settings) {
    fs::create_directories(config());
    write_file(config() / "settings.json", settings.dump());
  }
  fs::path config() const { return home_.path() / ".config/com.varnholt.kestrova"; }
  fs::path media() const { return home_.path() / "media"; }
  fs::path logs() const { return home_.path() / ".local/share/com.varnholt.kestrova/logs"; }

  // Builds one operation in the request's JSON form. backup_path is null unless a backup is given.
  static Json op(std::string type, std::string from, std::string to, std::string id, Json backup = nullptr) {
    return Json{{"operation_type", type}, {"original_path", from}, {"new_path", to},
                {"backup_path", backup},  {"operation_id", id}};
  }
  // Every request names server "srv". _settings is passed through as given, and the empty-request
  // test puts arbitrary content in it.
  static CommandAnswer apply(const Json& operations, const Json& settings = Json::object()) {
    return call_command("apply_video_renames",
                        Json{{"request", {{"operations", operations}, {"server_id", "srv"}, {"_settings", settings}}}});
  }

  // Collects only rollback_*.json paths, which leaves out .folders files and error.log. The
  // error_code overload does not throw, so a missing logs folder gives an empty list.
  std::vector<std::string> rollback_logs() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(logs(), ec)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("rollback_") && name.ends_with(".json")) names.push_back(e.path().string());
    }
    return names;
  }
  std::vector<Json> error_log_lines() const { return testing::read_json_lines(logs() / "error.log"); }

  TempHome home_;
};

// The second rename fails because B.mkv already exists, and the run goes on. Sources may be server
// paths or local paths under the mapped root, and relative destinations are placed under the
// source's local root.
TEST_F(ApplyVideoRenames, RunsEveryOperationAndLogsTheRunWithLocalPaths) {
  const std::string m = media().string();
  write_file(media() / "Movies/a.mkv", "movie a");
  write_file(media() / "Movies/a.en.srt", "subtitle");
  write_file(media() / "Movies/b.mkv", "movie b");
  write_file(media() / "Movies/B.mkv", "someone else's B");

  // The first rename targets a folder A (2000) that does not exist yet, so the run creates it.
  // That folder is the one entry in the .folders file.
  auto answer = apply(Json::array({
      op("rename", "/data/media/Movies/a.mkv", "Movies/A (2000)/A (2000).mkv", "video-1"),
      op("rename", m + "/Movies/b.mkv", "Movies/B.mkv", "video-2", "/data/media/Movies/b.bak"),
      op("move", "/data/media/Movies/a.en.srt", "/data/media/Movies/A (2000)/A (2000).en.srt", "subtitle_3"),
  }));
  ASSERT_TRUE(answer.ok) << answer.body;
  const auto logs_found = rollback_logs();
  ASSERT_EQ(logs_found.size(), 1u);
  const std::string log = logs_found[0];
  // The error names the local paths and the OS reason. The answer and the log entry carry the same
  // text.
  const std::string failure =
      "Failed to rename " + m + "/Movies/b.mkv to " + m + "/Movies/B.mkv: File exists (os error 17)";
  // ordered_json keeps insertion order, which matches the answer's key order byte for byte.
  EXPECT_EQ(answer.body, nlohmann::ordered_json({{"success", false},
                                                 {"operations_applied", 2},
                                                 {"operations_failed", 1},
                                                 {"rollback_log_path", log},
                                                 {"errors", {failure}}})
                             .dump());
  // The log lies in the logs folder. Its .folders sibling has the same name with the five
  // characters of ".json" replaced.
  EXPECT_EQ(fs::path(log).parent_path(), logs());
  // Beside it, in a file of its own, the one folder the run made.
  EXPECT_EQ(read_file(log.substr(0, log.size() - 5) + ".folders"), "[\n  \"" + m + "/Movies/A (2000)\"\n]");

  EXPECT_EQ(read_file(media() / "Movies/A (2000)/A (2000).mkv"), "movie a");
  EXPECT_EQ(read_file(media() / "Movies/A (2000)/A (2000).en.srt"), "subtitle");
  // The failed rename left both b.mkv and B.mkv with their own bytes.
  EXPECT_EQ(read_file(media() / "Movies/b.mkv"), "movie b");
  EXPECT_EQ(read_file(media() / "Movies/B.mkv"), "someone else's B");

  // Entries hold local paths with sorted keys. The server backup path is resolved to a local path
  // too, and only the failed entry carries an error.
  EXPECT_EQ(read_file(log),
            "[\n"
            "  {\n"
            "    \"backup_path\": null,\n"
            "    \"new_path\": \"" + m + "/Movies/A (2000)/A (2000).mkv\",\n"
            "    \"operation_id\": \"video-1\",\n"
            "    \"operation_type\": \"rename\",\n"
            "    \"original_path\": \"" + m + "/Movies/a.mkv\",\n"
            "    \"status\": \"success\"\n"
            "  },\n"
            "  {\n"
            "    \"backup_path\": \"" + m + "/Movies/b.bak\",\n"
            "    \"error\": \"" + failure + "\",\n"
            "    \"new_path\": \"" + m + "/Movies/B.mkv\",\n"
            "    \"operation_id\": \"video-2\",\n"
            "    \"operation_type\": \"rename\",\n"
            "    \"original_path\": \"" + m + "/Movies/b.mkv\",\n"
            "    \"status\": \"failed\"\n"
            "  },\n"
            "  {\n"
            "    \"backup_path\": null,\n"
            "    \"new_path\": \"" + m + "/Movies/A (2000)/A (2000).en.srt\",\n"
            "    \"operation_id\": \"subtitle_3\",\n"
            "    \"operation_type\": \"move\",\n"
            "    \"original_path\": \"" + m + "/Movies/a.en.srt\",\n"
            "    \"status\": \"success\"\n"
            "  }\n"
            "]");
  // A failure while running is not written to error.log; only the answer and the rollback log
  // record it.
  EXPECT_FALSE(fs::exists(logs() / "error.log"));
}

// Arbitrary _settings content is accepted, and an empty operation list still yields a rollback log
// holding [].
TEST_F(ApplyVideoRenames, AnEmptyRequestLeavesAnEmptyLog) {
  auto answer = apply(Json::array(), Json{{"anything", 1}});
  ASSERT_TRUE(answer.ok) << answer.body;
  auto result = Json::parse(answer.body);
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["operations_applied"], 0);
  EXPECT_EQ(result["operations_failed"], 0);
  EXPECT_EQ(result["errors"], Json::array());
  const std::string path = result["rollback_log_path"];
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("rollback_"));
  EXPECT_EQ(read_file(path), "[]");
}

// An id starts the subtitle executor only with the exact lowercase prefix "subtitle_". That
// executor fails when the destination's folder is missing. Every other id creates the folder and
// succeeds, as "subtitle", "subtitl_" and "Subtitle_1" show.
TEST_F(ApplyVideoRenames, SubtitleIdsGoToTheSubtitleExecutor) {
  const std::string m = media().string();
  struct Case {
    std::string id;
    bool folder_made;
  };
  // Only the subtitle executor leaves a missing destination folder missing.
  const Case cases[] = {{"subtitle_1", false}, {"subtitle", true}, {"subtitl_", true}, {"Subtitle_1", true}};
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own file s0, s1 and so on, with a destination inside a folder of the same
    // name, so no two cases share a folder.
    const std::string name = std::string("s").append(std::to_string(n++));
    write_file(media() / (name + ".srt"), "x");
    auto answer = apply(Json::array({op("rename", m + "/" + name + ".srt", name + "/" + name + ".srt", c.id)}));
    ASSERT_TRUE(answer.ok) << answer.body;
    EXPECT_EQ(Json::parse(answer.body)["success"], c.folder_made) << c.id;
    EXPECT_EQ(fs::exists(media() / name), c.folder_made) << c.id;
  }
}

// A "subtitle" of 1 GiB (sparse: a few bytes on disk) with a UTF-16 mark: its conversion fails
// before a byte of it is read or copied, and the rest of the run goes on as it would without it.
// A subtitle too large to convert, or a pipe under a subtitle's name (opening it to read would wait
// for a writer forever, holding the run), fails alone before anything is read or written.
TEST_F(ApplyVideoRenames, ASubtitleTooLargeToConvertFailsAloneAndTouchesNothing) {
  const std::string m = media().string() + "/Movies";
  write_file(media() / "Movies/Movie (2001).mkv", "video");
  const fs::path huge = media() / "Movies/Movie (2001).en.srt";
  write_file(huge, "\xFF\xFE");
  // resize_file extends the file as a hole, so 1 GiB costs almost no disk space. Only the two mark
  // bytes are actually written.
  fs::resize_file(huge, std::uintmax_t{1} << 30);  // sparse
  const fs::path limit_plus_one = media() / "Movies/Movie (2001).fr.srt";
  write_file(limit_plus_one, "\xFF\xFE");
  // The file is one byte over the limit: 64*1024*1024+1 = 67108865 bytes, which is refused just as
  // 1 GiB is.
  fs::resize_file(limit_plus_one, 64 * 1024 * 1024 + 1);
  // A small UTF-16LE subtitle reading "hi" that can be converted. The s suffix keeps its NUL bytes
  // inside the string.
  write_file(media() / "Movies/Movie (2001).de.srt", "\xFF\xFEh\0i\0"s);
  const fs::path pipe = media() / "Movies/Movie (2001).it.srt";
  // A named pipe stands under a subtitle's name.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

  // The fr, de and it operations convert in place, because destination equals source, with a
  // separate backup path each. The en operation writes to a separate .utf8 file.
  auto answer = apply(Json::array({
      op("rename", m + "/Movie (2001).mkv", "Movie (2001)/Movie (2001).mkv", "video_1"),
      op("convert", m + "/Movie (2001).en.srt", m + "/Movie (2001).en.utf8.srt", "subtitle_1_1",
         m + "/Movie (2001).en.srt.backup"),
      op("convert", m + "/Movie (2001).fr.srt", m + "/Movie (2001).fr.srt", "subtitle_1_2",
         m + "/Movie (2001).fr.srt.backup"),
      op("convert", m + "/Movie (2001).de.srt", m + "/Movie (2001).de.srt", "subtitle_1_3",
         m + "/Movie (2001).de.srt.backup"),
      op("convert", m + "/Movie (2001).it.srt", m + "/Movie (2001).it.srt", "subtitle_1_4",
         m + "/Movie (2001).it.srt.backup"),
  }));
  ASSERT_TRUE(answer.ok) << answer.body;
  const Json result = Json::parse(answer.body);
  EXPECT_EQ(result["operations_applied"], 2);
  EXPECT_EQ(result["operations_failed"], 3);
  // Size is checked before anything is read, so both large files fail with the limit message. The
  // pipe fails when its backup is made, because it is not a regular file.
  EXPECT_EQ(result["errors"], Json::array({"Failed to read input file: " + huge.string() +
                                               " is larger than 64 MiB: a subtitle that large is not converted",
                                           "Failed to read input file: " + limit_plus_one.string() +
                                               " is larger than 64 MiB: a subtitle that large is not converted",
                                           "Failed to create backup: Not a regular file"}));
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_FALSE(fs::exists(pipe.string() + ".backup"));
  // Neither large file was copied, written or changed; the other two operations ran.
  for (const fs::path& big : {huge, limit_plus_one}) {
    EXPECT_FALSE(fs::exists(big.string() + ".backup")) << big;
    std::ifstream in(big, std::ios::binary);
    std::string start(2, '\0');
    in.read(start.data(), 2);
    EXPECT_EQ(start, "\xFF\xFE") << big;
  }
  EXPECT_EQ(fs::file_size(huge), std::uintmax_t{1} << 30);
  EXPECT_EQ(fs::file_size(limit_plus_one), 64u * 1024 * 1024 + 1);
  EXPECT_FALSE(fs::exists(media() / "Movies/Movie (2001).en.utf8.srt"));
  EXPECT_EQ(read_file(media() / "Movie (2001)/Movie (2001).mkv"), "video");  // relative: under the root
  // The de subtitle is now UTF-8 with a byte-order mark, EF BB BF followed by "hi". Its backup
  // holds the original UTF-16 bytes.
  EXPECT_EQ(read_file(media() / "Movies/Movie (2001).de.srt"), "\xEF\xBB\xBFhi");
  EXPECT_EQ(read_file(media() / "Movies/Movie (2001).de.srt.backup"), "\xFF\xFEh\0i\0"s);
}

// Every source is resolved before any operation runs. The second source does not resolve, so the
// first rename never happens.
TEST_F(ApplyVideoRenames, AnUnresolvableSourceChangesNothing) {
  const std::string m = media().string();
  write_file(media() / "Movies/a.mkv", "a");
  auto answer = apply(Json::array({
      op("rename", "/data/media/Movies/a.mkv", "Movies/b.mkv", "1"),
      op("rename", "/elsewhere/c.mkv", "Movies/c.mkv", "2"),
  }));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "Failed to resolve original path: /elsewhere/c.mkv");
  EXPECT_EQ(read_file(media() / "Movies/a.mkv"), "a");
  EXPECT_FALSE(fs::exists(media() / "Movies/b.mkv"));
  EXPECT_FALSE(fs::exists(logs()));  // no rollback log, no error-log line

  // Without mappings for the server (here: without a settings file) nothing resolves.
  fs::remove(config() / "settings.json");
  EXPECT_EQ(apply(Json::array({op("rename", m + "/Movies/a.mkv", "Movies/b.mkv", "1")})).body,
            "Failed to resolve original path: " + m + "/Movies/a.mkv");
  EXPECT_FALSE(fs::exists(logs()));
}

TEST_F(ApplyVideoRenames, AnUnresolvableDestinationIsLoggedAndChangesNothing) {
  const std::string m = media().string();
  write_file(media() / "Movies/a.mkv", "a");
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", m), mapping("srv", "/data/x", "")})}});
  // Relative destinations with . or .. segments are refused, even ones that would stay inside the
  // library, such as ./Movies/b.mkv. "Movies/.." is refused as well.
  const std::pair<std::string, std::string> cases[] = {
      {m + "/Movies/a.mkv", "../../outside.mkv"},
      {m + "/Movies/a.mkv", "Movies/../../outside.mkv"},
      {m + "/Movies/a.mkv", "./Movies/b.mkv"},
      {m + "/Movies/a.mkv", "Movies/./b.mkv"},
      {m + "/Movies/a.mkv", "Movies/.."},
  };
  int n = 0;
  for (const auto& [source, destination] : cases) {
    const std::string id = "op-" + std::to_string(++n);
    auto answer = apply(Json::array({op("rename", m + "/Movies/a.mkv", "Movies/ok.mkv", "first"),
                                     op("rename", source, destination, id)}));
    // Unlike a source that fails to resolve, a destination that fails writes an ERROR line to
    // error.log with the operation id as context. Each case adds one line.
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, "Failed to resolve new path: " + destination);
    auto lines = error_log_lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n)) << destination;
    EXPECT_EQ(lines.back()["component"], "apply_video_renames");
    EXPECT_EQ(lines.back()["level"], "ERROR");
    EXPECT_EQ(lines.back()["message"], "Failed to resolve new path: " + destination);
    EXPECT_EQ(lines.back()["context"], (Json{{"operation_id", id}}));
  }
  EXPECT_EQ(read_file(media() / "Movies/a.mkv"), "a");
  EXPECT_FALSE(fs::exists(media() / "Movies/ok.mkv"));
  // No case left a rollback log, and the good first rename never ran.
  EXPECT_TRUE(rollback_logs().empty());
}

// A mapping with an empty local folder names no folder at all: it makes no path local.
TEST_F(ApplyVideoRenames, AnEmptyLocalRootHoldsNoSource) {
  const std::string m = media().string();
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", m), mapping("srv", "/data/x", "")})}});
  const std::string outside = (home_.path() / "outside.mkv").string();
  write_file(outside, "not in the library");
  // The outside file is named by its absolute local path, but no mapping's local root contains it.
  // The empty root must not count as a prefix of every path.
  auto answer = apply(Json::array({op("rename", outside, m + "/Movies/in.mkv", "1")}));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "Failed to resolve original path: " + outside);
  EXPECT_EQ(read_file(outside), "not in the library");
  EXPECT_FALSE(fs::exists(media() / "Movies/in.mkv"));
  EXPECT_FALSE(fs::exists(logs()));
}

// The mappings overlap. "<media>/Movies/" (with a trailing slash) lies inside <media>, and
// "<media>2/Sh" shares leading text with "<media>2/Show". A relative destination goes under the
// longest root that contains the source in whole path segments.
TEST_F(ApplyVideoRenames, PlacesRelativeDestinationsUnderTheLongestRootOfTheSource) {
  const std::string m = media().string();
  fs::create_directories(home_.path() / "media2/Show");
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", m),
                                                    mapping("srv", "/data/movies", m + "/Movies/"),
                                                    mapping("srv", "/data/media2", m + "2"),
                                                    mapping("srv", "/data/sh", m + "2/Sh")})}});
  write_file(media() / "Movies/a.mkv", "a");
  write_file(home_.path() / "media2/Show/e.mkv", "e");
  write_file(media() / "Movies/c.mkv", "c");
  auto answer = apply(Json::array({
      op("rename", m + "/Movies/a.mkv", "A/A.mkv", "1"),  // under "<media>/Movies/", not doubled
      op("rename", m + "2/Show/e.mkv", "Show/E.mkv", "2"),  // "<media>2/Sh" is no root of "<media>2/Show"
      // Absolute, under another root of the same server: as it is.
      op("rename", "/data/movies/c.mkv", m + "2/c.mkv", "3"),
  }));
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(Json::parse(answer.body)["errors"], Json::array());
  EXPECT_EQ(read_file(media() / "Movies/A/A.mkv"), "a");
  EXPECT_EQ(read_file(home_.path() / "media2/Show/E.mkv"), "e");
  EXPECT_EQ(read_file(home_.path() / "media2/c.mkv"), "c");
}

// Both the logs folder and the settings are reached before any operation runs. If either fails,
// the answer is an error and nothing moves.
TEST_F(ApplyVideoRenames, StopsBeforeAnyOperationWhenStateCannotBeReached) {
  const std::string m = media().string();
  write_file(media() / "Movies/a.mkv", "a");
  const Json ops = Json::array({op("rename", m + "/Movies/a.mkv", "Movies/b.mkv", "1")});

  // A file where the logs folder's parent should be.
  fs::create_directories(home_.path() / ".local/share");
  // A file stands where the application's data folder should be, so creating the logs folder below
  // it fails with "Not a directory".
  write_file(home_.path() / ".local/share/com.varnholt.kestrova", "");
  EXPECT_EQ(apply(ops).body, "Failed to create log directory: Not a directory (os error 20)");
  EXPECT_EQ(read_file(media() / "Movies/a.mkv"), "a");
  // The file is removed so the next case gets past the logs folder and fails on the settings
  // instead.
  fs::remove(home_.path() / ".local/share/com.varnholt.kestrova");

  // A folder where the settings file should be.
  fs::remove(config() / "settings.json");
  fs::create_directories(config() / "settings.json");
  // The settings file cannot be read as a file. Here the error-log line names apply_video_renames
  // as its component, with the server id as context.
  EXPECT_EQ(apply(ops).body, "Failed to get settings: Is a directory (os error 21)");
  auto lines = error_log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["component"], "apply_video_renames");
  EXPECT_EQ(lines[0]["context"], (Json{{"server_id", "srv"}}));
  EXPECT_EQ(read_file(media() / "Movies/a.mkv"), "a");
}

// With the clock frozen, the second log written in the same second gets the suffix _2 instead of
// overwriting the first.
TEST_F(ApplyVideoRenames, RunsWithinOneSecondKeepTheirOwnLogs) {
  const std::string m = media().string();
  write_file(media() / "a.mkv", "a");
  const WallClock frozen = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1733580000)); };
  // Both operations share the id "1", so the two logs are told apart by file name alone.
  ApplyRenamesRequest first{{RenameOperation{"rename", m + "/a.mkv", "b.mkv", std::nullopt, "1"}}, "srv", nullptr};
  ApplyRenamesRequest second{{RenameOperation{"rename", m + "/b.mkv", "c.mkv", std::nullopt, "1"}}, "srv", nullptr};
  auto r1 = apply_video_renames(first, frozen);
  auto r2 = apply_video_renames(second, frozen);
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->rollback_log_path, (logs() / "rollback_1733580000.json").string());
  EXPECT_EQ(r2->rollback_log_path, (logs() / "rollback_1733580000_2.json").string());
  // Each log records its own run: the first holds a.mkv and the second holds c.mkv.
  EXPECT_NE(read_file(r1->rollback_log_path).find("/a.mkv"), std::string::npos);
  EXPECT_NE(read_file(r2->rollback_log_path).find("/c.mkv"), std::string::npos);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// A NUL byte would cut a path short where the system reads it: found before any file is touched,
// in any path of any operation and in any form, also when a local folder of the settings file
// brings it into a mapped path.
TEST_F(ApplyVideoRenames, ANulByteInAnyPathChangesNothing) {
  const std::string m = media().string();
  const std::string nul(1, '\0');
  // The server folder lies in the test's home: nothing outside it is ever named.
  const std::string cut = (home_.path() / "cut").string();
  // The third mapping maps the server folder "cut" onto a local root that contains a NUL byte, so
  // any path resolved through it would hold that byte.
  write_settings(Json{{"pathMappings", Json::array({mapping("srv", "/data/media", m),
                                                    mapping("other", "/data", (home_.path() / "x").string()),
                                                    mapping("srv", cut, m + nul + "x")})}});
  struct Case {
    Json third;
    std::string expected;
    std::size_t error_log_lines;
  };
  // Each case keeps the two good operations first and puts the NUL into one path of the third. The
  // last number is how many error-log lines the case adds: one for a destination or backup, none
  // for a source.
  const Case cases[] = {
      {op("rename", m + "/Movies/c.srt", "Movies/b" + nul + ".srt", "3"), "Failed to resolve new path: Movies/b" + nul + ".srt", 1},
      {op("rename", m + "/Movies/c.srt", m + "/Movies/b" + nul + ".srt", "3"),
       "Failed to resolve new path: " + m + "/Movies/b" + nul + ".srt", 1},
      {op("rename", m + "/Movies/c.srt", "/data/media/Movies/b" + nul + ".srt", "3"),
       "Failed to resolve new path: /data/media/Movies/b" + nul + ".srt", 1},
      {op("convert", m + "/Movies/c.srt", "Movies/c.utf8.srt", "subtitle_3", "bk" + nul + "x"),
       "Failed to resolve backup path: bk" + nul + "x", 1},
      {op("convert", m + "/Movies/c.srt", "Movies/c.utf8.srt", "subtitle_3", m + "/Movies/bk" + nul + "x"),
       "Failed to resolve backup path: " + m + "/Movies/bk" + nul + "x", 1},
      // As every source that does not resolve: no error-log line.
      {op("rename", m + "/Movies/c" + nul + ".srt", "Movies/d.srt", "3"),
       "Failed to resolve original path: " + m + "/Movies/c" + nul + ".srt", 0},
      // Mapped onto the local folder with a NUL byte.
      {op("rename", cut + "/Movies/c.srt", "Movies/d.srt", "3"), "Failed to resolve original path: " + cut + "/Movies/c.srt", 0},
      {op("rename", m + "/Movies/c.srt", cut + "/Movies/d.srt", "3"), "Failed to resolve new path: " + cut + "/Movies/d.srt", 1},
      {op("convert", m + "/Movies/c.srt", "Movies/c.utf8.srt", "subtitle_3", cut + "/bk"),
       "Failed to resolve backup path: " + cut + "/bk", 1},
  };
  write_file(media() / "Movies/a.mkv", "a");
  write_file(media() / "Movies/b.mkv", "b");
  write_file(media() / "Movies/c.srt", "c");
  // Counts the error-log lines so far, because the log keeps growing across cases.
  std::size_t lines = 0;
  for (const auto& c : cases) {
    auto answer = apply(Json::array({op("rename", "/data/media/Movies/a.mkv", "Movies/A/a.mkv", "1"),
                                     op("rename", m + "/Movies/b.mkv", "Movies/B.mkv", "2"), c.third}));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, c.expected);
    auto log = error_log_lines();
    ASSERT_EQ(log.size(), lines + c.error_log_lines) << c.expected;
    if (c.error_log_lines) {
      EXPECT_EQ(log.back()["message"], c.expected);
      EXPECT_EQ(log.back()["context"], (Json{{"operation_id", c.third["operation_id"]}}));
    }
    lines = log.size();
  }
  EXPECT_EQ(read_file(media() / "Movies/a.mkv"), "a");
  EXPECT_EQ(read_file(media() / "Movies/b.mkv"), "b");
  EXPECT_EQ(read_file(media() / "Movies/c.srt"), "c");
  EXPECT_FALSE(fs::exists(media() / "Movies/A"));
  EXPECT_FALSE(fs::exists(media() / "Movies/B.mkv"));
  // "cut" appears only as a server folder name, and no folder of that name was made in the home.
  EXPECT_FALSE(fs::exists(home_.path() / "cut"));
  EXPECT_TRUE(rollback_logs().empty());
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Crafted requests that would write outside the library: each is refused before any file moves,
// also the good operation before it, and leaves no rollback log. The mapping is saved without a
// platform, as the page saves it: local paths still compare byte for byte.
TEST_F(ApplyVideoRenames, DestinationsAndBackupsOutsideTheLibraryChangeNothing) {
  const std::string m = media().string();
  const std::string h = home_.path().string();
  // Another folder on this machine whose name differs from the library's only in letter case.
  fs::create_directories(home_.path() / "MEDIA/Movies");
  write_file(home_.path() / "MEDIA/Movies/victim.mkv", "someone else's file");
  write_file(media() / "Movies/a.mkv", "a");
  write_file(media() / "Movies/c.srt", "c");
  const std::string c = m + "/Movies/c.srt";
  struct Case {
    Json op;
    std::string expected;
  };
  // The cases cover absolute paths outside the library and .. segments that climb out, in both
  // local and server form. They also cover a folder whose name differs only in letter case, and
  // relative or outside backups. Subtitle ids and convert operations are checked the same way.
  const Case cases[] = {
      {op("rename", c, h + "/outside.srt", "3"), "Failed to resolve new path: " + h + "/outside.srt"},
      {op("rename", c, m + "/../outside.srt", "3"), "Failed to resolve new path: " + m + "/../outside.srt"},
      {op("rename", c, "/data/media/../outside.srt", "3"), "Failed to resolve new path: /data/media/../outside.srt"},
      {op("rename", c, "/data/media/Movies/../../outside.srt", "3"),
       "Failed to resolve new path: /data/media/Movies/../../outside.srt"},
      {op("rename", c, h + "/MEDIA/Movies/c.srt", "3"), "Failed to resolve new path: " + h + "/MEDIA/Movies/c.srt"},
      {op("rename", c, h + "/outside.srt", "subtitle_3"), "Failed to resolve new path: " + h + "/outside.srt"},
      {op("convert", c, h + "/outside.srt", "subtitle_3", c + ".backup"), "Failed to resolve new path: " + h + "/outside.srt"},
      {op("convert", c, c, "subtitle_3", h + "/c.backup"), "Failed to resolve backup path: " + h + "/c.backup"},
      {op("convert", c, c, "subtitle_3", "/data/media/../c.backup"), "Failed to resolve backup path: /data/media/../c.backup"},
      {op("convert", c, c, "subtitle_3", "c.backup"), "Failed to resolve backup path: c.backup"},
      {op("convert", c, c, "subtitle_3", h + "/MEDIA/c.backup"), "Failed to resolve backup path: " + h + "/MEDIA/c.backup"},
      // A source in that other folder is no file of the library, whatever its destination.
      {op("rename", h + "/MEDIA/Movies/victim.mkv", "Movies/victim.mkv", "3"),
       "Failed to resolve original path: " + h + "/MEDIA/Movies/victim.mkv"},
  };
  // The good rename comes first, so each rejection is shown to happen before any file moves.
  for (const auto& row : cases) {
    auto answer = apply(Json::array({op("rename", m + "/Movies/a.mkv", "Movies/A/a.mkv", "1"), row.op}));
    EXPECT_FALSE(answer.ok) << row.expected;
    EXPECT_EQ(answer.body, row.expected);
  }
  EXPECT_EQ(read_file(media() / "Movies/a.mkv"), "a");
  EXPECT_EQ(read_file(media() / "Movies/c.srt"), "c");
  // The file in the folder named in other letter case is untouched, so the library root is
  // compared byte for byte, not ignoring case.
  EXPECT_EQ(read_file(home_.path() / "MEDIA/Movies/victim.mkv"), "someone else's file");
  EXPECT_FALSE(fs::exists(media() / "Movies/A"));
  EXPECT_FALSE(fs::exists(home_.path() / "outside.srt"));
  EXPECT_FALSE(fs::exists(home_.path() / "c.backup"));
  EXPECT_FALSE(fs::exists(media() / "Movies/victim.mkv"));
  EXPECT_TRUE(rollback_logs().empty());
}

// A name the system refuses (a piece over 255 bytes, a path over 4096, a file where a folder
// should be) is not a place outside the library: that one operation fails with the system's
// reason and the run goes on.
TEST_F(ApplyVideoRenames, ANameTheSystemRefusesFailsItsOwnOperation) {
  const std::string m = media().string();
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv", "d.mkv", "e.mkv"}) write_file(media() / "Movies" / name, name);
  write_file(media() / "Movies/plain.mkv", "a file, not a folder");
  // 256 bytes is one more than the 255-byte limit for a single name.
  const std::string long_piece(256, 'n');
  std::string long_path = "Movies";
  // 20 pieces of 240 bytes with their separators take the path past 4096 bytes. The relative path
  // is 6 + 20*241 + 6 = 4832 bytes before the library root is even added.
  for (int i = 0; i < 20; ++i) long_path += "/" + std::string(240, static_cast<char>('a' + i));
  long_path += "/d.mkv";

  // These destinations resolve inside the library and fail only at the system call. Each fails
  // alone and the run goes on, unlike the resolution failures above.
  auto answer = apply(Json::array({
      op("rename", "/data/media/Movies/a.mkv", "Movies/" + long_piece + "/a.mkv", "1"),
      op("rename", "/data/media/Movies/b.mkv", "/data/media/Movies/" + long_piece + ".mkv", "2"),
      op("rename", "/data/media/Movies/c.mkv", "Movies/plain.mkv/c.mkv", "3"),
      op("rename", "/data/media/Movies/d.mkv", long_path, "4"),
      op("rename", "/data/media/Movies/e.mkv", "Movies/E/e.mkv", "5"),
  }));
  ASSERT_TRUE(answer.ok) << answer.body.substr(0, 400);
  const Json result = Json::parse(answer.body);
  EXPECT_EQ(result["operations_applied"], 1);
  EXPECT_EQ(result["operations_failed"], 4);
  const std::string too_long = ": File name too long (os error 36)";
  const std::string movies = m + "/Movies/";
  // The long names fail at rename with "File name too long". c.mkv fails earlier, when the folder
  // plain.mkv is to be made, because a file already has that name.
  EXPECT_EQ(result["errors"],
            Json::array({"Failed to rename " + movies + "a.mkv to " + movies + long_piece + "/a.mkv" + too_long,
                         "Failed to rename " + movies + "b.mkv to " + movies + long_piece + ".mkv" + too_long,
                         "Failed to create directory " + movies + "plain.mkv: File exists (os error 17)",
                         "Failed to rename " + movies + "d.mkv to " + m + "/" + long_path + too_long}));
  EXPECT_EQ(read_file(media() / "Movies/E/e.mkv"), "e.mkv");
  // Every failed source keeps its place and its bytes.
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv", "d.mkv"}) EXPECT_EQ(read_file(media() / "Movies" / name), name);
  EXPECT_EQ(read_file(media() / "Movies/plain.mkv"), "a file, not a folder");
}

}  // namespace
}  // namespace kestrova
