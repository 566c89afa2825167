/*
 * Tests the diagnostic exports: the JSON bundle written into the logs folder, its zip form written
 * to a chosen path, and the preview snapshot. A MediaHome fixture gives each test its own home
 * with settings and logs folders, and an empty credential store is installed before each test and
 * cleared after it. Helpers set log file ages, read file modes, run shell commands, and drive a
 * clock that gains a second per reading, so file names and times are predictable. The last test
 * runs the command-line binary in fresh processes under three session-bus setups and checks that
 * no stored token reaches any exported file or archive entry.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "diagnostics/diagnostic_exports.h"
#include "plex_auth/token_commands.h"
#include "support/media_home.h"

using namespace kestrova;
using kestrova::testing::call_command_text;
using kestrova::testing::read_file;
using kestrova::testing::write_file;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// A clock that moves on by one second at every reading.
WallClock stepping_clock(std::int64_t start_seconds) {
  // The counter sits behind a shared pointer, so every copy of the returned clock advances the
  // same count. The post-increment makes the first reading start_seconds itself and the next
  // start_seconds + 1.
  auto now = std::make_shared<std::int64_t>(start_seconds);
  return [now] { return std::chrono::system_clock::time_point(std::chrono::seconds((*now)++)); };
}

// Runs the command through the shell and gathers all of its standard output in 4096-byte reads.
// When status is given, it receives the raw pclose result, so 0 means the command exited with 0.
std::string shell_output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// Keeps the permission bits, including the set-id and sticky bits, and drops the file-type bits,
// so a file private to its owner compares equal to 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A credential store that holds nothing, so the exports of these tests never reach the keychain
// of whoever runs them.
class EmptyTokenStore final : public platform::TokenStore {
 public:
  // An empty optional reports that no token is stored, and the writes succeed without keeping
  // anything.
  Result<std::optional<std::string>> read() override { return std::optional<std::string>(); }
  Result<void> write(std::string_view) override { return {}; }
  Result<void> erase() override { return {}; }
};

class DiagnosticExports : public kestrova::testing::MediaHome {
 protected:
  void SetUp() override {
    MediaHome::SetUp();
    // The store is set after the base set-up, so each export in these tests reads this empty store
    // and not the system's.
    set_command_token_store(std::make_shared<EmptyTokenStore>());
  }
  // Clears the installed store so that it does not carry over into later tests.
  void TearDown() override { set_command_token_store(nullptr); }

  // Puts a file into the logs folder with a given last-write time (seconds after a fixed start).
  void put_log(const std::string& name, std::string_view text, int age_order) {
    fs::create_directories(logs());
    write_file(logs() / name, text);
    // The time is one hour back plus age_order seconds, so a larger age_order makes a newer file.
    // Every file put here is older than anything an export writes during the test.
    fs::last_write_time(logs() / name, fs::file_time_type::clock::now() - std::chrono::hours(1) +
                                           std::chrono::seconds(age_order));
  }
  Json bundle_at(const std::string& path) { return Json::parse(read_file(path)); }
  Json export_bundle() {
    auto path = export_diagnostic_bundle();
    // A failed export is reported through EXPECT and gives an empty Json, so the checks that
    // follow fail instead of dereferencing an error.
    EXPECT_TRUE(path) << path.error();
    return path ? bundle_at(*path) : Json();
  }
};

}  // namespace

TEST_F(DiagnosticExports, TheZipHoldsThreeEntriesAsAnyToolReadsThem) {
  put_log("rollback_1.json", R"([{"original_path":"/m/a.mkv","status":"ok"}])", 1);
  const std::string target = (home_.path() / "x/y.zip").string();
  // The command answers OK followed by the target path as a JSON string. The missing folder x is
  // created, and the archive is private to its owner.
  EXPECT_EQ(call_command_text("export_diagnostic_bundle_zip", {{"targetPath", target}}), "OK " + Json(target).dump());
  EXPECT_EQ(mode_of(target), 0600u);

  // Python's zipfile reads the archive on its own. For each entry it reports the name, the stored
  // time, the Unix mode from the high 16 bits of external_attr, the compression method and the
  // encryption flag, plus the three entries parsed as JSON.
  const std::string script =
      "import json, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(json.dumps({'comment': z.comment.decode(), 'entries': [[i.filename, list(i.date_time),"
      " i.external_attr >> 16, i.compress_type, i.flag_bits & 1] for i in z.infolist()],"
      " 'bundle': json.loads(z.read('bundle.json')), 'logs': json.loads(z.read('logs/rollback_logs.json')),"
      " 'excerpt': json.loads(z.read('logs/error_excerpt.json'))}))\n";
  write_file(home_.path() / "check.py", script);
  int status = 0;
  Json seen = Json::parse(shell_output("python3 " + (home_.path() / "check.py").string() + " " + target, &status));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(seen["comment"], "");
  // Every entry carries the earliest time the zip format can store, rather than the export time.
  const Json entry_dates = Json::array({1980, 1, 1, 0, 0, 0});
  // 0100644 is a regular file with mode 0644, and 8 is the zip method number for deflate.
  constexpr int kRegular0644 = 0100644, kDeflate = 8;
  EXPECT_EQ(seen["entries"], Json::array({Json::array({"bundle.json", entry_dates, kRegular0644, kDeflate, 0}),
                                          Json::array({"logs/rollback_logs.json", entry_dates, kRegular0644, kDeflate, 0}),
                                          Json::array({"logs/error_excerpt.json", entry_dates, kRegular0644, kDeflate, 0})}));
  Json bundle = seen["bundle"];
  EXPECT_EQ(bundle["app_version"], "0.1.0");
  EXPECT_EQ(bundle["environment"]["os"], "linux");
  EXPECT_EQ(bundle["schema_version"], 1);
  // The logs and the excerpt live in their own entries, not inside bundle.json.
  EXPECT_FALSE(bundle.contains("logs"));
  EXPECT_FALSE(bundle.contains("error_log_excerpt"));
  // The rollback entry's directory is replaced by <redacted>, while the file name a.mkv is kept.
  EXPECT_EQ(seen["logs"], Json::parse(R"([{"entries":[{"original_path":"<redacted>/a.mkv","status":"ok"}],
                                            "file":"rollback_1.json"}])"));
  // No error.log was written, so the excerpt entry is an empty array.
  EXPECT_EQ(seen["excerpt"], Json::array());
  EXPECT_FALSE(fs::exists(logs() / "diagnostic_bundle_0.json")) << "the archive writes nothing into the logs folder";

  // unzip -t checks every entry against its stored checksum, which gives a second reader besides
  // Python.
  shell_output("unzip -t " + target + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0) << "unzip -t";

  // An existing file is replaced by a whole archive.
  write_file(target, std::string(100000, 'x'));
  // The 100000-byte file is longer than the archive, so this checks that none of its old bytes
  // remain after the new archive.
  ASSERT_TRUE(export_diagnostic_bundle_zip(target));
  shell_output("unzip -t " + target + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0) << "unzip -t after replacing";
}

TEST_F(DiagnosticExports, ZipFailuresNameTheStep) {
  write_file(home_.path() / "blocker", "");
  // A plain file named blocker stands where the target's folder must be, so creating the folder
  // fails with error 17.
  EXPECT_EQ(call_command_text("export_diagnostic_bundle_zip", {{"targetPath", (home_.path() / "blocker/y.zip").string()}}),
            "ERR Failed to create target directory: File exists (os error 17)");
  // The folder step passes, but opening an existing folder as the zip file fails with error 21.
  EXPECT_EQ(call_command_text("export_diagnostic_bundle_zip", {{"targetPath", home_.path().string()}}),
            "ERR Failed to create zip file: Is a directory (os error 21)");
  // /dev/full opens but refuses writes with error 28, and the failure is reported at the step that
  // finishes the archive.
  EXPECT_EQ(call_command_text("export_diagnostic_bundle_zip", {{"targetPath", "/dev/full"}}),
            "ERR Failed to finish zip file: No space left on device (os error 28)");
  write_settings_text("{");
  const std::string target = (home_.path() / "z.zip").string();
  // Settings that are not valid JSON stop the export with the parser's message before any target
  // file is made.
  EXPECT_EQ(call_command_text("export_diagnostic_bundle_zip", {{"targetPath", target}}),
            "ERR EOF while parsing an object at line 1 column 1");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(DiagnosticExports, SecretsAndPersonalDataStayOut) {
  write_settings(Json::parse(R"({
    "auth": {"plexToken": "tok-1", "lastServer": "http://192.168.1.20:32400", "user": "alice"},
    "pathMappings": [{"server_id": "srv", "plex_root": "/data/Movies", "local_root": "D:\\Media\\Movies\\"},
                     {"server_id": "srv", "plex_root": "/", "local_root": "C:/", "platform": null}],
    "ui": {"thumb": null, "posterUrl": {"a": 1}, "note": "connect to 192.168.1.20:32400 failed",
           "version": "0.1.0", "link": "http://h/x?X-Plex-Token=tok-2&y=1",
           "nested": [{"auth_token": "tok-3", "X-Plex-Token": "tok-4", "AccessToken": 5, "file": {"ip": "10.0.0.1"}}],
           "File": "C:/x/10.0.0.1", "location": "C:/x/10.0.0.1"}
  })"));
  // The whole text is kept, so the secret search below covers every byte and not only the parsed
  // settings.
  const std::string bundle_text = read_file(*export_diagnostic_bundle());
  const Json settings = Json::parse(bundle_text)["settings"];
  // auth keeps only user; plexToken and lastServer are left out entirely.
  EXPECT_EQ(settings["auth"], Json({{"user", "alice"}}));
  EXPECT_EQ(settings["pathMappings"], Json::parse(R"([
    {"local_root": "<redacted>/Movies", "plex_root": "<redacted>/Movies", "server_id": "srv"},
    {"local_root": "<redacted>", "platform": null, "plex_root": "<redacted>", "server_id": "srv"}])"));
  EXPECT_EQ(settings["ui"], Json::parse(R"({
    "thumb": "<image-redacted>", "posterUrl": "<image-redacted>", "note": "connect to xxx.xxx.xxx.xxx:32400 failed",
    "version": "0.1.0", "link": "http://h/x?X-Plex-Token=<redacted>&y=1",
    "nested": [{"auth_token": "<redacted>", "X-Plex-Token": "<redacted>", "AccessToken": "<redacted>",
                "file": {"ip": "10.0.0.1"}}],
    "File": "C:/x/xxx.xxx.xxx.xxx", "location": "<redacted>/10.0.0.1"})"));
  for (const char* secret : {"tok-1", "tok-2", "tok-3", "tok-4", "192.168.1.20"}) {
    EXPECT_EQ(bundle_text.find(secret), std::string::npos) << secret;
  }

  // auth with only the two secrets stays as an empty object.
  write_settings(Json::parse(R"({"auth": {"plexToken": "t", "lastServer": "s"}})"));
  EXPECT_EQ(export_bundle()["settings"], Json::parse(R"({"auth": {}})"));
}

TEST_F(DiagnosticExports, TheFiveNewestJsonFilesNewestFirst) {
  // Seven logs aged 10 to 70, so rollback_7 is the newest of them.
  for (int i = 1; i <= 7; ++i) put_log("rollback_" + std::to_string(i) + ".json", "[]", i * 10);
  // These four files are newer than every rollback log, yet none is taken: the extension must be
  // exactly lowercase .json, and a name that is only .json does not count, nor does error.log.
  put_log("a.JSON", "[]", 100);
  put_log("a.json.bak", "[]", 100);
  put_log(".json", "[]", 100);
  put_log("error.log", "", 100);
  Json bundle = export_bundle();
  std::vector<std::string> files;
  for (const auto& s : bundle["logs"]) files.push_back(s["file"]);
  // Only the five newest qualifying files are taken, newest first; rollback_1 and rollback_2 are
  // dropped.
  EXPECT_EQ(files, (std::vector<std::string>{"rollback_7.json", "rollback_6.json", "rollback_5.json",
                                             "rollback_4.json", "rollback_3.json"}));
  // Each log is stored under file, with its parsed content under entries.
  EXPECT_EQ(bundle["logs"][0], Json::parse(R"({"entries": [], "file": "rollback_7.json"})"));
  // error.log is empty, which gives an empty excerpt.
  EXPECT_EQ(bundle["error_log_excerpt"], Json::array());

  // A log cut short is kept whole as text; one that cannot be read is left out, not replaced.
  put_log("rollback_7.json", "[{\"new_path\": \"/m/10.0.0.9/a.mkv\", \"stat", 70);
  put_log("rollback_6.json", "\xff\xfe", 60);
  // An export's own bundle lands in the logs folder as the newest .json file. Removing the one it
  // names keeps it from taking a place among the logs compared next.
  fs::remove(logs() / fs::path(*export_diagnostic_bundle()).filename());
  bundle = export_bundle();
  // rollback_6 cannot be read and is dropped without rollback_2 moving up, so four logs remain.
  ASSERT_EQ(bundle["logs"].size(), 4u) << bundle["logs"];
  // The log cut short keeps its text under raw, with its IP address still masked.
  EXPECT_EQ(bundle["logs"][0],
            Json({{"file", "rollback_7.json"}, {"raw", "[{\"new_path\": \"/m/xxx.xxx.xxx.xxx/a.mkv\", \"stat"}}));
  // rollback_5 follows directly, which shows that the unreadable log left no entry.
  EXPECT_EQ(bundle["logs"][1]["file"], "rollback_5.json");
}

TEST_F(DiagnosticExports, TheLastTwoHundredErrorLogLines) {
  std::string log;
  for (int i = 1; i <= 250; ++i) {
    // Each record ends in CR LF and is followed by a line holding only a space. The excerpt skips
    // that line, and the CR does not become part of the record.
    log += "{\"component\":\"c\",\"context\":{\"file\":\"/m/a" + std::to_string(i) + ".mkv\"},\"n\":" +
           std::to_string(i) + "}\r\n \n";
  }
  // Adds a bare number, a non-JSON line padded with spaces, and a last line with no line feed.
  log += "42\n  not json 192.168.0.1  \nlast without a line feed";
  put_log("error.log", log, 1);
  Json excerpt = export_bundle()["error_log_excerpt"];
  // The 250 records and these 3 lines make 253 non-blank lines. Keeping the last 200 drops 53, so
  // the excerpt starts at record 54.
  ASSERT_EQ(excerpt.size(), 200u);
  // Records are parsed, and their path values are redacted down to the file name.
  EXPECT_EQ(excerpt[0], Json::parse(R"({"component":"c","context":{"file":"<redacted>/a54.mkv"},"n":54})"));
  // Records 54 to 250 fill indices 0 to 196.
  EXPECT_EQ(excerpt[196]["n"], 250);
  EXPECT_EQ(excerpt[197], 42);
  // A line that is not JSON is kept under raw with its spaces intact and its IP address masked.
  EXPECT_EQ(excerpt[198], Json({{"raw", "  not json xxx.xxx.xxx.xxx  "}}));
  EXPECT_EQ(excerpt[199], Json({{"raw", "last without a line feed"}}));

  put_log("error.log", "{}\n\xff\n", 1);
  // One line that is not UTF-8 empties the whole excerpt, not just that line.
  EXPECT_EQ(export_bundle()["error_log_excerpt"], Json::array()) << "a log that is not UTF-8 gives nothing";
}

TEST_F(DiagnosticExports, BundlesThatEmbedEarlierBundlesStayBounded) {
  // Long error-log lines make each bundle large, so that later ones would embed ever larger ones.
  std::string log;
  // 200 lines of about 4 KB each put an excerpt of roughly 800 KB into every bundle.
  for (int i = 0; i < 200; ++i) log += "{\"message\":\"" + std::string(4000, 'x') + "\"}\n";
  put_log("error.log", log, 1);
  // The stepping clock gives each export distinct readings, so the 20 bundles get 20 different
  // names.
  WallClock clock = stepping_clock(1'800'000'000);
  std::uintmax_t largest = 0;
  std::string last_path;
  for (int i = 0; i < 20; ++i) {
    auto path = export_diagnostic_bundle(clock);
    ASSERT_TRUE(path) << path.error();
    largest = std::max(largest, fs::file_size(*path));
    last_path = *path;
  }
  // 20 bundles plus error.log.
  EXPECT_EQ(log_files().size(), 21u);
  // Five embedded files of at most 1 MiB each (re-indented), and the excerpt.
  EXPECT_LT(largest, 8u * 1024 * 1024);
  Json last = bundle_at(last_path);
  bool truncated = false;
  for (const auto& s : last["logs"]) {
    // At least one earlier bundle embedded in the last must have been replaced by a raw text that
    // begins with <truncated: instead of its content.
    if (s.contains("raw") && s["raw"].get<std::string>().starts_with("<truncated: ")) truncated = true;
  }
  EXPECT_TRUE(truncated) << "large earlier bundles are summarised by their size";
}

TEST_F(DiagnosticExports, BundleAndSnapshotFiles) {
  WallClock clock = stepping_clock(1'765'102'272);
  auto bundle_path = export_diagnostic_bundle(clock);
  ASSERT_TRUE(bundle_path) << bundle_path.error();
  // The bundle takes two readings: the first (1765102272) for generated_at and the second
  // (1765102273) for its name.
  EXPECT_EQ(*bundle_path, (logs() / "diagnostic_bundle_1765102273.json").string()) << "named by a second reading";
  EXPECT_EQ(mode_of(*bundle_path), 0600u);
  const std::string text = read_file(*bundle_path);
  // Pretty-printed with two-space indentation, with app_version first.
  EXPECT_TRUE(text.starts_with("{\n  \"app_version\": \"0.1.0\",\n  \"environment\": {\n")) << text;
  // No newline follows the closing brace.
  EXPECT_FALSE(text.ends_with("\n"));
  Json bundle = Json::parse(text);
  EXPECT_EQ(bundle["generated_at"], "2025-12-07T10:11:12+00:00");
  std::vector<std::string> keys;
  for (const auto& [k, v] : bundle.items()) keys.push_back(k);
  // Json iterates its keys in sorted order, so this checks that the bundle holds exactly these
  // seven top-level keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "environment", "error_log_excerpt", "generated_at", "logs",
                                            "schema_version", "settings"}));

  // The snapshot takes the next two readings: 1765102274 for generated_at, two seconds after the
  // bundle's, and 1765102275 for its name.
  auto snapshot_path = export_preview_snapshot(
      Json::parse(R"({"rows": [{"original_path": "/m/a.mkv", "thumb": "data:..", "note": "from 10.1.2.3"}]})"), clock);
  ASSERT_TRUE(snapshot_path);
  EXPECT_EQ(*snapshot_path, (logs() / "preview_snapshot_1765102275.json").string());
  EXPECT_EQ(mode_of(*snapshot_path), 0600u);
  // The payload goes through the same path, image and IP rules as the settings.
  EXPECT_EQ(Json::parse(read_file(*snapshot_path)), Json::parse(R"({
    "app_version": "0.1.0", "generated_at": "2025-12-07T10:11:14+00:00", "kind": "preview_snapshot",
    "payload": {"rows": [{"note": "from xxx.xxx.xxx.xxx", "original_path": "<redacted>/a.mkv",
                          "thumb": "<image-redacted>"}]},
    "schema_version": 1})"));

  // A payload that is a plain string is masked as well. The OK answer carries the written path as
  // a JSON string after its three-character prefix.
  auto bare = call_command_text("export_preview_snapshot", {{"snapshot", "at 10.0.0.1"}});
  ASSERT_TRUE(bare.starts_with("OK ")) << bare;
  EXPECT_EQ(Json::parse(read_file(Json::parse(bare.substr(3)).get<std::string>()))["payload"], "at xxx.xxx.xxx.xxx");
}

TEST_F(DiagnosticExports, FailuresWriteNothing) {
  write_settings_text("{");
  // Broken settings fail the bundle before the logs folder is created.
  EXPECT_EQ(call_command_text("export_diagnostic_bundle"), "ERR EOF while parsing an object at line 1 column 1");
  EXPECT_FALSE(fs::exists(logs()));
  EXPECT_TRUE(error_log_lines().empty()) << "the exports' reading logs nothing";

  // With the settings no longer failing, the next step to fail is creating the logs folder.
  write_settings_text("");
  // A file where the logs folder should be.
  fs::create_directories(logs().parent_path());
  write_file(logs(), "");
  EXPECT_EQ(call_command_text("export_diagnostic_bundle"),
            "ERR Failed to create log directory: File exists (os error 17)");
  // The snapshot export, here with a null payload, stops at the same step.
  EXPECT_EQ(call_command_text("export_preview_snapshot", {{"snapshot", nullptr}}),
            "ERR Failed to create log directory: File exists (os error 17)");
}

// --- the stored token, in a process that has not used it yet --------------------------------

namespace {

// Where a fresh process finds the stored token, and the session bus it runs on: none at all, one
// without a Secret Service, or one with a private gnome-keyring.
enum class Session { NoBus, BusWithoutSecretService, Keyring };

// One case: the session to run in, and the token in the settings file, the keychain or both, where
// nullptr means no token in that place.
struct StoredToken {
  const char* what;
  Session session;
  const char* in_settings_file;  // auth.plexToken, or none
  const char* in_keychain;       // the credential store's token, or none
};

// A session bus that can start no service: nothing on it answers for the Secret Service.
constexpr const char* kBareBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)";

// Each token in every place an export gathers texts from: a rollback log's entry (an error text,
// a server name, a new file name), a rollback log cut short, the error log's lines as JSON and as
// plain text, the settings beyond `auth`, and the snapshot's titles.
void plant_tokens(const fs::path& logs, const fs::path& config, const std::vector<std::string>& tokens,
                  const char* settings_token) {
  Json entries = Json::array();
  std::string error_log;
  std::string all;
  for (const auto& t : tokens) {
    entries.push_back({{"operation_type", "rename"}, {"original_path", "/data/media/Alien.mkv"},
                       {"new_path", "Movies/Alien " + t + ".mkv"}, {"status", "failed"},
                       {"error", "Failed to rename: the server refused " + t}, {"server_name", "Office " + t}});
    error_log += Json{{"component", "list_libraries"}, {"context", {{"server", "Office " + t}, {"query", "token=" + t}}},
                      {"level", "ERROR"}, {"message", "HTTP 401 for " + t}, {"ts", "2025-01-01T00:00:00+00:00"}}
                     .dump() +
                 "\n";
    error_log += "not JSON: a proxy said " + t + "\n";
    all += " " + t;
  }
  fs::create_directories(logs);
  write_file(logs / "rollback_1700000000.json", entries.dump());
  // This log stops mid-string, so it can be kept only as raw text, which must still have every
  // token redacted.
  write_file(logs / "rollback_1700000001.json", "[{\"error\": \"cut short while writing" + all);
  write_file(logs / "error.log", error_log);
  // authPersistence is file when the settings hold a token and secure otherwise.
  Json settings = {{"general", {{"authPersistence", settings_token ? "file" : "secure"}}},
                   {"ui", {{"lastSearch", "Alien" + all}}}};
  // Only a settings token adds auth, together with a user.
  if (settings_token) settings["auth"] = {{"plexToken", settings_token}, {"user", "alice"}};
  fs::create_directories(config);
  write_file(config / "settings.json", settings.dump());
}

// Puts the first token in the server name, the last in the title, and every token into each row's
// title and proposed name.
Json snapshot_with(const std::vector<std::string>& tokens) {
  Json rows = Json::array();
  for (const auto& t : tokens) rows.push_back({{"title", "Alien " + t}, {"proposed", "Alien (1979) " + t + ".mkv"}});
  return {{"server", {{"name", "Office " + tokens.front()}}}, {"rows", rows}, {"title", "Movies of " + tokens.back()}};
}

}  // namespace

TEST(StoredTokenInAFreshProcess, AppearsInNoExportedFile) {
  const StoredToken cases[] = {
      {"settings file, no session bus", Session::NoBus, "Zq9iV6sB7pOy8DiT6lWz", nullptr},
      {"settings file, a bus without a Secret Service", Session::BusWithoutSecretService, "Zq9iV6sB7pOy8DiT6lWz",
       nullptr},
      {"settings file, an empty keychain", Session::Keyring, "Zq9iV6sB7pOy8DiT6lWz", nullptr},
      {"keychain", Session::Keyring, nullptr, "Hb4Tn6Wc1Rz8Qe5Yu3Pa"},
      {"both, each its own token", Session::Keyring, "Zq9iV6sB7pOy8DiT6lWz", "Hb4Tn6Wc1Rz8Qe5Yu3Pa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own temporary home; logs and config sit under the XDG_DATA_HOME and HOME
    // set below.
    kestrova::testing::TempDir dir;
    const fs::path logs = dir.path() / ".local/share/com.varnholt.kestrova/logs";
    const fs::path config = dir.path() / ".config/com.varnholt.kestrova";
    std::vector<std::string> tokens;
    // Collects the tokens that exist in this case, one or both.
    for (const char* t : {c.in_settings_file, c.in_keychain}) {
      if (t) tokens.emplace_back(t);
    }
    plant_tokens(logs, config, tokens, c.in_settings_file);
    write_file(dir.path() / "snapshot.json", Json{{"snapshot", snapshot_with(tokens)}}.dump());
    write_file(dir.path() / "zip.json", Json{{"targetPath", (dir.path() / "out/bundle.zip").string()}}.dump());
    write_file(dir.path() / "bare.conf", kBareBusConfig);

    // One process stores the keychain's token; every export is a process of its own after it.
    const std::string call = std::string("'") + KESTROVA_CALL_PATH + "'";
    std::string script;
    if (c.session == Session::Keyring) {
      // Unlocks a private gnome-keyring with a fixed password and starts only its secrets
      // component; the script exits with 3 if that fails.
      script += "printf kestrova | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 3\n";
    }
    // The save's answer goes to standard error, so it is not among the three export answers read
    // from standard output.
    if (c.in_keychain) script += call + " secure_save_token '" + Json{{"token", c.in_keychain}}.dump() + "' >&2\n";
    script += call + " export_diagnostic_bundle\n" + call + " export_diagnostic_bundle_zip @zip.json\n" + call +
              " export_preview_snapshot @snapshot.json\n";
    write_file(dir.path() / "session.sh", script);
    // Display and bus variables are removed so the processes cannot reach the user's session, and
    // HOME and the XDG folders point into the temporary directory.
    std::string command = "cd '" + dir.str() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_CONFIG_HOME "
                          "-u XDG_CACHE_HOME HOME=\"$PWD\" XDG_DATA_HOME=\"$PWD/.local/share\" "
                          "XDG_RUNTIME_DIR=\"$PWD/run\" ";
    fs::create_directories(dir.path() / "run");
    // The runtime folder is owner-only, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    fs::permissions(dir.path() / "run", fs::perms::owner_all);
    // NoBus runs with no bus at all. The bare config gives a bus where nothing answers for
    // secrets, and Keyring uses dbus-run-session's default session bus, on which gnome-keyring is
    // started.
    switch (c.session) {
      case Session::NoBus: command += "sh session.sh"; break;
      case Session::BusWithoutSecretService: command += "dbus-run-session --config-file=bare.conf -- sh session.sh"; break;
      case Session::Keyring: command += "dbus-run-session -- sh session.sh"; break;
    }
    // Standard error is discarded, so out holds only the export answers.
    auto result = kestrova::testing::run_shell(command + " 2>/dev/null");
    ASSERT_EQ(result.status, 0) << command;

    // Three answers, each the path of a written file: reading the store never fails an export.
    std::vector<std::string> answers;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    ASSERT_EQ(answers.size(), 3u) << result.out;
    std::vector<fs::path> written;
    for (const auto& answer : answers) {
      ASSERT_TRUE(answer.starts_with("OK \"")) << answer;
      written.emplace_back(Json::parse(answer.substr(3)).get<std::string>());
    }
    // The second answer is the archive, written exactly at the target path taken from zip.json.
    EXPECT_EQ(written[1], dir.path() / "out/bundle.zip");

    // Every file as written and every entry of the archive as unpacked.
    int status = 0;
    // Unpacks the archive so its entries are searched as decompressed text rather than as
    // compressed bytes.
    shell_output("unzip -q '" + written[1].string() + "' -d '" + (dir.path() / "unzipped").string() + "' 2>&1", &status);
    ASSERT_EQ(status, 0);
    std::vector<fs::path> files = {written[0], written[2]};
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "unzipped")) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    ASSERT_EQ(files.size(), 5u) << "the bundle, the snapshot and the archive's three entries";
    std::string everything;
    for (const auto& file : files) {
      const std::string text = read_file(file);
      everything += text;
      // Each file is checked on its own, so a failure names the file that holds a token.
      for (const auto& t : tokens) EXPECT_EQ(text.find(t), std::string::npos) << file << " holds " << t << ":\n" << text;
    }
    // The planted texts did reach the exports, with the token taken out of each.
    for (const char* kept : {"the server refused <redacted>", "Office <redacted>", "Alien <redacted>.mkv",
                             "cut short while writing <redacted>", "HTTP 401 for <redacted>",
                             "a proxy said <redacted>", "Alien (1979) <redacted>.mkv", "Movies of <redacted>"}) {
      // Finding these texts rules out exports that pass only because they dropped the planted
      // texts.
      EXPECT_NE(everything.find(kept), std::string::npos) << kept;
    }
  }
}
