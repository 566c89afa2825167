/*
 * Drives the get_settings, save_settings and get_logs_directory_path commands against a temporary
 * home folder set up by TempHome, checking both replies and files on disk. Helpers build paths
 * under the home's .config and .local/share folders, write raw settings bytes, parse the
 * JSON-lines error log and read permission bits. Tests cover the first save, merge rules, blank
 * and malformed files, unreadable paths, failed writes, symbolic links and the effect of HOME and
 * XDG_DATA_HOME.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "settings/settings.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::call_command;
using kestrova::testing::read_file;
using kestrova::testing::TempHome;
using kestrova::testing::write_file;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string run(const std::string& name, const Json& args = Json::object()) {
  return kestrova::testing::call_command_text(name, args);
}

// The patch travels under the "settings" argument; the reply is "OK null" on success.
std::string save(const Json& settings) { return run("save_settings", {{"settings", settings}}); }

fs::path config_dir(const TempHome& home) { return home.path() / ".config" / "com.varnholt.kestrova"; }
fs::path settings_file(const TempHome& home) { return config_dir(home) / "settings.json"; }
fs::path error_log(const TempHome& home) {
  return home.path() / ".local" / "share" / "com.varnholt.kestrova" / "logs" / "error.log";
}

// Writes bytes exactly as given, so tests can plant invalid, blank or partial JSON.
void put_settings(const TempHome& home, std::string_view bytes) {
  fs::create_directories(config_dir(home));
  write_file(settings_file(home), bytes);
}

// Splits the log on newlines and parses each line as its own JSON value; an empty file gives no
// entries.
std::vector<Json> error_log_lines(const TempHome& home) {
  std::vector<Json> lines;
  std::string text = read_file(error_log(home));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(Json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// Keeps the low twelve mode bits, e.g. a regular file's 0100600 becomes 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(Settings, FirstSaveCreatesAPrivateFileInThePrettyForm) {
  TempHome home;
  // Runs the binary through popen rather than call_command and reads only the first reply line.
  std::string call = std::string(KESTROVA_CALL_PATH) + " get_settings '{}'";
  FILE* p = popen(call.c_str(), "r");
  char buf[64] = {};
  ASSERT_NE(fgets(buf, sizeof buf, p), nullptr);
  pclose(p);
  EXPECT_STREQ(buf, "OK {}\n");
  // Reading without a file answers {} and creates no folder.
  EXPECT_FALSE(fs::exists(config_dir(home))) << "reading creates nothing";

  EXPECT_EQ(save({{"ui", {{"a", 1}}}}), "OK null");
  // Pretty form: two-space indent, no trailing newline.
  EXPECT_EQ(read_file(settings_file(home)), "{\n  \"ui\": {\n    \"a\": 1\n  }\n}");
  EXPECT_EQ(mode_of(settings_file(home)), 0600u);
  EXPECT_EQ(mode_of(config_dir(home)), 0700u);
  EXPECT_EQ(run("get_settings"), R"(OK {"ui":{"a":1}})");
  // Nothing but the settings file is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(config_dir(home)), fs::directory_iterator()), 1);
}

TEST(Settings, SavesDeepMergeObjectsAndReplaceEverythingElse) {
  TempHome home;
  struct Case {
    const char* stored;
    const char* patch;
    const char* result;
  };
  // Objects merge key by key at any depth; arrays, scalars and null replace. A null in the patch
  // is stored as null, not a removal. If either side is not an object, the patch replaces
  // everything.
  const Case cases[] = {
      {R"({"a":{"x":1,"y":[1,2]},"b":5})", R"({"a":{"y":[3],"z":null},"c":true})",
       R"({"a":{"x":1,"y":[3],"z":null},"b":5,"c":true})"},
      {R"({"pathMappings":[1,2,3]})", R"({"pathMappings":[]})", R"({"pathMappings":[]})"},
      {R"({"ui":{"general":{"theme":1}}})", R"({"ui":{"general":null}})", R"({"ui":{"general":null}})"},
      {R"({"a":1})", "[1,2]", "[1,2]"},
      {"[1,2]", R"({"a":1})", R"({"a":1})"},
      {R"({"a":1})", "null", "null"},
  };
  for (const auto& c : cases) {
    put_settings(home, c.stored);
    EXPECT_EQ(save(Json::parse(c.patch)), "OK null") << c.stored;
    EXPECT_EQ(run("get_settings"), std::string("OK ") + c.result) << c.stored << " + " << c.patch;
  }
  // Keys come back sorted at every depth, whatever order they were sent in.
  put_settings(home, "{}");
  // Output keys are sorted; the non-ASCII letter and slash stay raw while the newline is escaped.
  ASSERT_EQ(save(Json::parse(R"({"b":1,"a":{"d":1,"c":"é/\n"}})")), "OK null");
  EXPECT_EQ(read_file(settings_file(home)), "{\n  \"a\": {\n    \"c\": \"é/\\n\",\n    \"d\": 1\n  },\n  \"b\": 1\n}");
}

TEST(Settings, ReadsWhateverValueTheFileHolds) {
  TempHome home;
  // Blank content, including U+00A0 and U+3000, reads as {}; any other JSON value comes back as
  // stored.
  const std::pair<const char*, const char*> cases[] = {
      {"[1, 2]", "OK [1,2]"},
      {" \"text\" \n", "OK \"text\""},
      {"", "OK {}"},
      {" \n\t\r\n ", "OK {}"},
      {"\xC2\xA0\n\xE3\x80\x80", "OK {}"},  // U+00A0 and U+3000 are white space too
  };
  for (const auto& [bytes, expected] : cases) {
    put_settings(home, bytes);
    EXPECT_EQ(run("get_settings"), expected) << bytes;
  }
  EXPECT_FALSE(fs::exists(error_log(home))) << "a blank file is no error";
}

TEST(Settings, UnparsableFileFailsOnceInTheLogAndIsReplacedBySave) {
  TempHome home;
  put_settings(home, "{");
  std::string answer = run("get_settings");
  // The reply carries a line and column for the parse fault.
  EXPECT_TRUE(answer.starts_with("ERR Failed to parse settings.json: ")) << answer;
  EXPECT_NE(answer.find(" at line 1 column "), std::string::npos) << answer;
  auto lines = error_log_lines(home);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["component"], "get_settings");
  EXPECT_EQ(lines[0]["level"], "ERROR");
  EXPECT_EQ(lines[0]["context"], Json::object());
  // The logged message is the reply without its "ERR " prefix.
  EXPECT_EQ("ERR " + lines[0]["message"].get<std::string>(), answer);

  EXPECT_EQ(save({{"x", 1}}), "OK null");
  EXPECT_EQ(read_file(settings_file(home)), "{\n  \"x\": 1\n}");
  // Save overwrites unparsable content without adding a log entry.
  EXPECT_EQ(error_log_lines(home).size(), 1u) << "save replaces bad content silently";

  // A byte-order mark is not blank and does not parse.
  put_settings(home, "\xEF\xBB\xBF{\"a\":1}");
  // The second failed read adds a second log line, so each failed read logs once.
  answer = run("get_settings");
  EXPECT_TRUE(answer.starts_with("ERR Failed to parse settings.json: ")) << answer;
  EXPECT_EQ(error_log_lines(home).size(), 2u);
  EXPECT_EQ(save({{"b", 2}}), "OK null");
  EXPECT_EQ(run("get_settings"), R"(OK {"b":2})");
}

TEST(Settings, UnreadableContentFailsBothCommandsAndIsLeftAlone) {
  TempHome home;
  // Save must read the existing file to merge, so invalid UTF-8 fails both commands and the file
  // stays as it was.
  const std::string invalid = "{\"a\":\"\xFF\"}";
  put_settings(home, invalid);
  EXPECT_EQ(run("get_settings"), "ERR stream did not contain valid UTF-8");
  EXPECT_EQ(save({{"x", 1}}), "ERR stream did not contain valid UTF-8");
  EXPECT_EQ(read_file(settings_file(home)), invalid);

  fs::remove(settings_file(home));
  // A directory where the file should be gives EISDIR to both commands; unlike parse faults,
  // nothing is logged.
  fs::create_directories(settings_file(home) / "inner");
  EXPECT_EQ(run("get_settings"), "ERR Is a directory (os error 21)");
  EXPECT_EQ(save({{"x", 1}}), "ERR Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(settings_file(home) / "inner"));
  EXPECT_FALSE(fs::exists(error_log(home)));
}

TEST(Settings, ConfigurationFolderThatCannotBeMadeFailsTheSave) {
  TempHome home;
  // get_settings still answers {} because no file is found, but save cannot create the folder
  // (ENOTDIR).
  write_file(home.path() / ".config", "a file where the folder should be");
  EXPECT_EQ(run("get_settings"), "OK {}");
  EXPECT_EQ(save({{"x", 1}}), "ERR Not a directory (os error 20)");

  fs::remove(home.path() / ".config");
  fs::create_directories(home.path() / ".config");
  // The configuration folder's own path is a file, so creating it gives EEXIST.
  write_file(config_dir(home), "");
  EXPECT_EQ(save({{"x", 1}}), "ERR File exists (os error 17)");
}

TEST(Settings, FailedWriteLeavesTheOldFileWhole) {
  TempHome home;
  put_settings(home, R"({"keep":true})");
  std::string answer;
  {
    // The limit lasts for this scope only; active() guards against a test that passes without any
    // limit applied.
    kestrova::testing::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    answer = save({{"big", std::string(100000, 'x')}});
  }

  EXPECT_EQ(answer, "ERR File too large (os error 27)");
  // The old file stays whole and the folder holds one entry, so the failed write went to a
  // temporary file that was removed.
  EXPECT_EQ(read_file(settings_file(home)), R"({"keep":true})");
  EXPECT_EQ(std::distance(fs::directory_iterator(config_dir(home)), fs::directory_iterator()), 1)
      << "the temporary file is removed";
}

TEST(Settings, SaveThroughALinkReplacesTheLinkedFile) {
  TempHome home;
  fs::create_directories(config_dir(home));
  fs::path real = home.path() / "dotfiles-settings.json";
  write_file(real, R"({"a":1})");
  fs::create_symlink(real, settings_file(home));
  // The link stays a link, and the file it points to gets the merged content.
  EXPECT_EQ(save({{"b", 2}}), "OK null");
  EXPECT_TRUE(fs::is_symlink(settings_file(home)));
  EXPECT_EQ(read_file(real), "{\n  \"a\": 1,\n  \"b\": 2\n}");

  // A link whose file is not there yet reads as no settings, and the first save makes that file
  // (through a relative link, and a link to a link).
  fs::remove(real);
  fs::remove(settings_file(home));
  // Relative links resolve from their own folder: chained.json in
  // home/.config/com.varnholt.kestrova points up two levels, to home/dotfiles-settings.json.
  fs::create_symlink("chained.json", settings_file(home));
  fs::create_symlink("../../dotfiles-settings.json", config_dir(home) / "chained.json");
  EXPECT_EQ(run("get_settings"), "OK {}");
  EXPECT_EQ(save({{"c", 3}}), "OK null");
  EXPECT_TRUE(fs::is_symlink(settings_file(home)));
  EXPECT_EQ(read_file(real), "{\n  \"c\": 3\n}");
  // A file created through the links gets the same 0600 mode as a direct save.
  EXPECT_EQ(mode_of(real), 0600u);
}

TEST(Settings, WithoutAHomeFolderTheSettingsAreUnknownAndLogsGoToTheRelativeFolder) {
  TempHome home;
  // Without HOME the settings path is unknown, but the logs folder falls back to the literal,
  // unexpanded "~/.kestrova/logs".
  unsetenv("HOME");
  EXPECT_EQ(run("get_settings"), "ERR unknown path");
  EXPECT_EQ(save({{"x", 1}}), "ERR unknown path");
  EXPECT_EQ(run("get_logs_directory_path"), R"(OK "~/.kestrova/logs")");
}

TEST(Settings, LogsFolderFollowsTheDataFolder) {
  TempHome home;
  EXPECT_EQ(run("get_logs_directory_path"),
            "OK \"" + (home.path() / ".local/share/com.varnholt.kestrova/logs").string() + "\"");
  // The invalid byte comes back as the UTF-8 replacement character, and the path is still built
  // from the variable.
  setenv("XDG_DATA_HOME", "/srv/data\xFF", 1);
  EXPECT_EQ(run("get_logs_directory_path"), "OK \"/srv/data\xEF\xBF\xBD/com.varnholt.kestrova/logs\"");
  EXPECT_FALSE(fs::exists(home.path() / ".local")) << "asking creates nothing";
}
