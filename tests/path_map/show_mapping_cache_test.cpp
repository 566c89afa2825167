/*
 * Drives the mappings checksum and the show-mapping cache commands through call_command_text,
 * whose answers start with "OK " or "ERR ". The fixture gives each test its own home folder
 * through TempHome. Caches live there as <server>_<library>.json in a cache folder below the
 * configuration folder. The fixture's helpers wrap load, save, invalidate and clear-all, while put
 * writes a file into the folder directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"

using kestrova::testing::call_command;
using kestrova::testing::call_command_text;
using kestrova::testing::read_file;
using kestrova::testing::TempHome;
using kestrova::testing::write_file;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Answers the full command text, "OK " with the quoted hex digest or "ERR " with the message.
std::string checksum(const std::string& server, const Json& mappings) {
  return call_command_text("generate_mappings_checksum_cmd", {{"serverId", server}, {"mappings", mappings}});
}

Json ids(const std::string& server, const std::string& library) {
  return {{"serverId", server}, {"libraryId", library}};
}

class ShowMappingCaches : public ::testing::Test {
 protected:
  fs::path config() const { return home_.path() / ".config/com.varnholt.kestrova"; }
  fs::path caches() const { return config() / "cache/show-mappings"; }

  std::string load(const std::string& server, const std::string& library) {
    return call_command_text("load_show_mapping_cache", ids(server, library));
  }
  std::string save(const std::string& server, const std::string& library, const Json& cache) {
    Json args = ids(server, library);
    args["cache"] = cache;
    return call_command_text("save_show_mapping_cache", args);
  }
  std::string invalidate(const std::string& server, const std::string& library) {
    return call_command_text("invalidate_show_mapping_cache", ids(server, library));
  }
  // Makes the folder first, so hand-made content can be loaded without an earlier save.
  void put(const std::string& name, std::string_view text) {
    fs::create_directories(caches());
    write_file(caches() / name, text);
  }
  // Clears every cache and answers what went to standard error and the command's answer.
  std::pair<std::string, std::string> clear_all() {
    ::testing::internal::CaptureStderr();
    // Standard error is captured around this one command only, so the first item of the pair holds
    // just its log lines.
    std::string answer = call_command_text("clear_all_show_mapping_caches");
    return {::testing::internal::GetCapturedStderr(), answer};
  }

  TempHome home_;
};

// lastChecked is the largest u64 and year the largest u32, and studio holds non-ASCII letters,
// quotes and a newline, so a save and load must keep every one exactly. Show 102 has an unknown
// key and no optional fields.
const Json kCache = Json::parse(R"({
  "lastUpdated": 1733560000000,
  "mappingsChecksum": "ef09e0f4895a251d",
  "shows": {
    "101": {"isMapped": true, "location": "/data/tv/Show A/S01/a.mkv", "lastChecked": 18446744073709551615,
            "year": 4294967295, "genre": "Drama", "creators": [], "yearsRunning": "2001–2004",
            "posterUrl": "/library/metadata/101/thumb", "cachedPosterUrl": "data:image/jpeg;base64,AAAA",
            "studio": "Ünïcode \"quoted\"\n"},
    "102": {"isMapped": false, "location": "", "lastChecked": 0, "unknown": {"kept": false}}
  }
})");

}  // namespace

TEST(MappingsChecksum, HashesTheServerIdAndEachMappingInOrder) {
  // The same mapping is hashed with and without platform "windows" to show that the platform is
  // part of the digest.
  const Json a = {{"serverId", "abc"}, {"plexRoot", "/media"}, {"localRoot", "D:/Media"}};
  Json a_windows = a;
  a_windows["platform"] = "windows";
  const struct {
    std::string server;
    Json mappings;
    std::string expected;
  } cases[] = {
      {"abc", Json::array(), R"("ef09e0f4895a251d")"},
      {"", Json::array(), R"("30406ea523c53def")"},
      {"l", Json::array(), R"("ed2721627ec76a0")"},  // 15 digits: no leading zero
      {"abc", Json::array({a}), R"("7af22a15afac610c")"},
      {"abc", Json::array({a_windows}), R"("522326b9ec2df5e0")"},
      // An array of three texts is a mapping without a platform.
      {"abc", Json::parse(R"([["abc", "/media", "D:/Media"]])"), R"("7af22a15afac610c")"},
  };
  // An array of three texts hashes like the object with the same fields and no platform.
  for (const auto& c : cases) EXPECT_EQ(checksum(c.server, c.mappings), "OK " + c.expected) << c.mappings;
}

TEST(MappingsChecksum, OrderCountsAndOnlyAbsentAndNullPlatformsAgree) {
  const Json a = {{"serverId", "abc"}, {"plexRoot", "/media"}, {"localRoot", "D:/Media"}};
  const Json b = {{"serverId", "abc"}, {"plexRoot", "/tv"}, {"localRoot", "E:/TV"}};
  // Swapping two mappings changes the digest, so order is hashed.
  EXPECT_NE(checksum("abc", Json::array({a, b})), checksum("abc", Json::array({b, a})));

  Json null_platform = a;
  null_platform["platform"] = nullptr;
  Json empty_platform = a;
  empty_platform["platform"] = "";
  // A null platform hashes like an absent one, but an empty text is a value and hashes
  // differently.
  EXPECT_EQ(checksum("abc", Json::array({null_platform})), checksum("abc", Json::array({a})));
  EXPECT_NE(checksum("abc", Json::array({empty_platform})), checksum("abc", Json::array({a})));

  // The list is hashed as received: a mapping of another server counts too.
  Json other = a;
  other["serverId"] = "xyz";
  EXPECT_NE(checksum("abc", Json::array({a, other})), checksum("abc", Json::array({a})));
}

TEST(MappingsChecksum, ArgumentsAreReadExactly) {
  // The mappings argument is read with the PathMappingDto record rules, so the record messages
  // reappear after the argument and command names.
  EXPECT_EQ(checksum("abc", Json::object()),
            "ERR invalid args `mappings` for command `generate_mappings_checksum_cmd`: invalid type: map, expected a "
            "sequence");
  EXPECT_EQ(checksum("abc", Json::array({"x"})),
            "ERR invalid args `mappings` for command `generate_mappings_checksum_cmd`: invalid type: string \"x\", "
            "expected struct PathMappingDto");
}

TEST_F(ShowMappingCaches, ASavedCacheLoadsAsTheSameDocument) {
  // A missing cache is null rather than an error, and loading still makes the folder.
  EXPECT_EQ(load("abc", "1"), "OK null");
  EXPECT_TRUE(fs::is_directory(caches())) << "loading makes the cache folder";
  EXPECT_TRUE(fs::is_empty(caches()));

  ASSERT_EQ(save("abc", "1", kCache), "OK null");
  auto loaded = call_command("load_show_mapping_cache", ids("abc", "1"));
  ASSERT_TRUE(loaded.ok) << loaded.body;
  // Show 102 loses its unknown key and gets each optional field back as null, while show 101
  // returns unchanged.
  Json expected = kCache;
  expected["shows"]["102"].erase("unknown");
  for (const char* key : {"posterUrl", "cachedPosterUrl", "year", "genre", "studio", "creators", "yearsRunning"}) {
    expected["shows"]["102"][key] = nullptr;
  }
  EXPECT_EQ(Json::parse(loaded.body), expected);
  // Record fields in declared order; optional ones written as null.
  EXPECT_TRUE(loaded.body.starts_with(R"({"lastUpdated":1733560000000,"mappingsChecksum":"ef09e0f4895a251d","shows":{)"))
      << loaded.body;

  struct stat st{};
  ASSERT_EQ(::stat((caches() / "abc_1.json").c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A save replaces the whole file.
  ASSERT_EQ(save("abc", "1", {{"lastUpdated", 1}, {"mappingsChecksum", ""}, {"shows", Json::object()}}), "OK null");
  // The file holds the pretty form with two-space indent, while load answers the compact form.
  EXPECT_EQ(read_file(caches() / "abc_1.json"),
            "{\n  \"lastUpdated\": 1,\n  \"mappingsChecksum\": \"\",\n  \"shows\": {}\n}");
  EXPECT_EQ(load("abc", "1"), R"(OK {"lastUpdated":1,"mappingsChecksum":"","shows":{}})");
}

TEST_F(ShowMappingCaches, IdsAreUsedExactlyAsGiven) {
  const Json cache = {{"lastUpdated", 1}, {"mappingsChecksum", "x"}, {"shows", Json::object()}};
  ASSERT_EQ(save("abc", "1", cache), "OK null");
  // Ids are neither folded nor escaped: "abc" and "ABC" get separate files, and the colons of an
  // IPv6 host stay in the name.
  ASSERT_EQ(save("ABC", "1", cache), "OK null");
  ASSERT_EQ(save("fe80::1", "2", cache), "OK null");  // an IPv6 host
  // ".." as a library id is refused like any other unusable id.
  ASSERT_EQ(save(".hidden", "..", cache).substr(0, 3), "ERR");
  EXPECT_TRUE(fs::exists(caches() / "abc_1.json"));
  EXPECT_TRUE(fs::exists(caches() / "ABC_1.json"));
  EXPECT_TRUE(fs::exists(caches() / "fe80::1_2.json"));
  EXPECT_EQ(load("fe80::1", "2"), R"(OK {"lastUpdated":1,"mappingsChecksum":"x","shows":{}})");
}

TEST_F(ShowMappingCaches, UnsafeIdsTouchNothing) {
  // A file the ids would reach if they were taken as path pieces.
  fs::create_directories(config() / "cache");
  write_file(config() / "cache/outside_1.json", R"({"lastUpdated":5,"mappingsChecksum":"","shows":{}})");
  const Json cache = {{"lastUpdated", 1}, {"mappingsChecksum", "x"}, {"shows", Json::object()}};
  // Each pair holds "/", "\", a NUL byte, or is "." or "..". Each of load, save and invalidate
  // must refuse every pair.
  const std::pair<std::string, std::string> unsafe[] = {
      {"../outside", "1"}, {"a/b", "1"}, {"a\\b", "1"}, {std::string("a\0b", 3), "1"},
      {"..", "1"},         {".", "1"},   {"abc", ".."}, {"abc", "x/../../outside"},
  };
  for (const auto& [server, library] : unsafe) {
    for (const std::string& answer : {load(server, library), save(server, library, cache), invalidate(server, library)}) {
      EXPECT_TRUE(answer.starts_with("ERR Invalid cache name ")) << server << " " << library << ": " << answer;
    }
  }
  EXPECT_EQ(read_file(config() / "cache/outside_1.json"), R"({"lastUpdated":5,"mappingsChecksum":"","shows":{}})");
  // Unlike a plain load, a refused one never makes the folder.
  EXPECT_FALSE(fs::exists(caches())) << "not even the cache folder is made";
  EXPECT_EQ(load("a/b", "1"),
            R"(ERR Invalid cache name "a/b_1.json": a server or library id may not hold "/", "\" or a NUL byte, nor be "." or "..")");
}

TEST_F(ShowMappingCaches, FilesThatDoNotReadAsACache) {
  const struct {
    std::string content;
    std::string answer;
  } cases[] = {
      {"", "OK null"},
      {" \n\t\r\n  \xc2\xa0\xe3\x80\x80", "OK null"},  // Unicode white space is blank too
      {"\xef\xbb\xbf{}", "ERR expected value at line 1 column 1"},
      {"{\"lastUpdated\":1,\"mappingsChecksum\":\"\"}", "ERR missing field `shows` at line 1 column 39"},
      {"{\"lastUpdated\":1,\"lastUpdated\":2}", "ERR duplicate field `lastUpdated` at line 1 column 31"},
      {"{\"lastUpdated\":1,\"mappingsChecksum\":\"\",\"shows\":{}} x", "ERR trailing characters at line 1 column 52"},
      {"{\"lastUpdated\":-1}", "ERR invalid value: integer `-1`, expected u64 at line 1 column 17"},
      {"\xff", "ERR stream did not contain valid UTF-8"},
  };
  // Only empty or blank content loads as null, and anything else must read as a whole cache. Each
  // parse message ends with the line and column where reading stopped, while the UTF-8 message has
  // none.
  for (const auto& c : cases) {
    put("abc_1.json", c.content);
    EXPECT_EQ(load("abc", "1"), c.answer) << c.content;
    EXPECT_EQ(read_file(caches() / "abc_1.json"), c.content) << "a load never changes the file";
  }
  fs::remove(caches() / "abc_1.json");
  // A folder named like the cache file makes load and invalidate fail with the OS error, and
  // invalidate leaves the folder in place.
  fs::create_directory(caches() / "abc_1.json");
  EXPECT_EQ(load("abc", "1"), "ERR Is a directory (os error 21)");
  EXPECT_EQ(invalidate("abc", "1"), "ERR Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(caches() / "abc_1.json"));
}

TEST_F(ShowMappingCaches, InvalidateRemovesOnlyThatCache) {
  // Invalidating a cache that does not exist succeeds.
  EXPECT_EQ(invalidate("abc", "1"), "OK null");
  // Invalidation removes files whose content is not a valid cache too.
  put("abc_1.json", "{}");
  put("abc_2.json", "{}");
  EXPECT_EQ(invalidate("abc", "1"), "OK null");
  EXPECT_FALSE(fs::exists(caches() / "abc_1.json"));
  EXPECT_TRUE(fs::exists(caches() / "abc_2.json"));
  EXPECT_EQ(load("abc", "1"), "OK null");
}

TEST_F(ShowMappingCaches, ClearAllRemovesOnlyJsonFiles) {
  // Only "a_1.json" is removed: "b_2.JSON", the bare ".json", "notes.txt" and the folder
  // "old.json" with its contents all stay.
  put("a_1.json", "{}");
  put("b_2.JSON", "{}");
  put(".json", "{}");
  put("notes.txt", "");
  fs::create_directories(caches() / "old.json");
  write_file(caches() / "old.json/inner.json", "{}");

  // The log counts every entry in the folder, the subfolder included, five here, and names each
  // removed file.
  auto [lines, answer] = clear_all();
  EXPECT_EQ(answer, "OK null");
  const std::string folder = caches().string();
  EXPECT_EQ(lines, "🔍 Cache directory path: \"" + folder +
                       "\"\n"
                       "📁 Cache directory exists: true\n"
                       "🗑️  Removing cache file: a_1.json\n"
                       "📊 Found 5 total files in cache directory\n"
                       "✅ Successfully removed 1 cache files: [\"a_1.json\"]\n");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(caches())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".json", "b_2.JSON", "notes.txt", "old.json"}));
  EXPECT_TRUE(fs::exists(caches() / "old.json/inner.json"));

  // A second run counts the four entries left and removes nothing.
  std::tie(lines, answer) = clear_all();
  EXPECT_EQ(answer, "OK null");
  EXPECT_TRUE(lines.ends_with("📊 Found 4 total files in cache directory\n✅ No cache files found to remove\n")) << lines;
}

TEST_F(ShowMappingCaches, ClearAllWithoutAFolderCreatesNone) {
  // Without the folder, clear-all logs that and succeeds, making neither the folder nor the
  // configuration folder.
  auto [lines, answer] = clear_all();
  EXPECT_EQ(answer, "OK null");
  EXPECT_EQ(lines, "🔍 Cache directory path: \"" + caches().string() +
                       "\"\n"
                       "📁 Cache directory exists: false\n"
                       "📁 Cache directory does not exist - no cache files to remove\n"
                       "✅ No cache files found to remove\n");
  EXPECT_FALSE(fs::exists(caches()));
  EXPECT_FALSE(fs::exists(config()));
}

TEST_F(ShowMappingCaches, TheFolderPathIsAnsweredWithoutMakingIt) {
  // The folder path is answered as a JSON string.
  EXPECT_EQ(call_command_text("get_cache_directory_path"), "OK " + Json(caches().string()).dump());
  EXPECT_FALSE(fs::exists(caches()));
}

TEST_F(ShowMappingCaches, FolderFailures) {
  // A file where the cache folder's parent should be.
  fs::create_directories(config());
  // A regular file named cache stands where the cache folder's parent should be, so each command
  // fails with the OS error for a path through a file.
  write_file(config() / "cache", "");
  const Json cache = {{"lastUpdated", 1}, {"mappingsChecksum", "x"}, {"shows", Json::object()}};
  EXPECT_EQ(load("abc", "1"), "ERR Not a directory (os error 20)");
  EXPECT_EQ(save("abc", "1", cache), "ERR Not a directory (os error 20)");
  EXPECT_EQ(invalidate("abc", "1"), "ERR Not a directory (os error 20)");

  // No configuration folder to be found at all.
  setenv("HOME", "relative", 1);
  // With HOME set to a relative path, no configuration folder is found, every cache command
  // answers "ERR unknown path", and clear-all writes nothing to standard error.
  for (const char* command : {"load_show_mapping_cache", "invalidate_show_mapping_cache"}) {
    EXPECT_EQ(call_command_text(command, ids("abc", "1")), "ERR unknown path") << command;
  }
  EXPECT_EQ(save("abc", "1", cache), "ERR unknown path");
  EXPECT_EQ(clear_all(), std::make_pair(std::string(), std::string("ERR unknown path")));
  EXPECT_EQ(call_command_text("get_cache_directory_path"), "ERR unknown path");
}
