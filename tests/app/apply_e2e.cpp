// End to end in the real window: the application's shell, embedded page and commands, a loopback
// fake media server answering recorded answers of tests/fixtures/plex/, a private home whose
// settings file holds the token (kept in the file) and the path mapping, and a media folder of
// real files. The page is driven the way a user would: the server, the library, the preview
// rows, select, "Proceed", confirm; then every file must sit at its proposed path with its bytes,
// a rollback log must exist, and "↶ Undo" must bring every file back byte for byte. The movie
// library holds a movie in two parts, both renamed with it; then the TV library's show holds one
// file of two episodes, listed once per episode, which must be one row, renamed once, and back.
//
// Needs a display (scripts/test runs it under xvfb-run and a private session bus, in a network
// namespace with only lo). The first argument, when given, is a folder for screenshots of the
// grid. Prints one line per check and a closing "N passed, M failed" line.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "platform/page_scripts.h"
#include "platform/window.h"
#include "support/loopback_media_server.h"
#include "support/run_self.h"
#include "support/window_drive.h"
#include "support/test_support.h"
#include "support/window_checks.h"

namespace {

namespace fs = std::filesystem;
using kestrova::platform::ShellControl;
using kestrova::testing::LoopbackMediaServer;
using kestrova::testing::plex_fixture;
using kestrova::testing::read_file;
using kestrova::testing::run_self;
using kestrova::testing::write_file;
using kestrova::testing::check;
using kestrova::testing::failed;
using kestrova::testing::parsed;
using kestrova::testing::passed;
using kestrova::testing::Steps;
using kestrova::testing::kPrelude;
using kestrova::testing::seed_page_settings;
using kestrova::testing::take_screenshot;
using kestrova::testing::kMoviesRoot;
using kestrova::testing::kServerMachine;
using nlohmann::json;

// The token in the settings file; the recorded server and its movie library are the driving
// support's.
constexpr const char* kToken = "e2e-file-token";
// The TV library: one show whose first two episodes lie in one file, listed once per episode.
constexpr const char* kTvRoot = "/data/TV";
constexpr const char* kShowKey = "500";
constexpr const char* kTwoEpisodes = "Lost/Season 01/Lost.S01E01E02.mkv";

json movie_sections() { return kestrova::testing::recorded_sections({{"1", kMoviesRoot}, {"2", kTvRoot}}); }

// The parts of a movie in two parts, below the movie library's root.
const std::vector<std::string> kParts = {"Care Bears Movie II/Care.Bears.Movie.II.part1.mkv",
                                         "Care Bears Movie II/Care.Bears.Movie.II.part2.mkv"};

// The recorded movie answer with a movie in two parts added at its end.
json served_movies() {
  json movies = json::parse(plex_fixture("section_all/plex-api-rs__movies.json"));
  json parts = json::array();
  for (const auto& part : kParts) parts.push_back({{"file", std::string(kMoviesRoot) + "/" + part}});
  movies["MediaContainer"]["Metadata"].push_back(
      {{"ratingKey", "9001"}, {"title", "Care Bears Movie II: A New Generation"}, {"year", 1986}, {"type", "movie"},
       {"Media", json::array({{{"Part", parts}}})}});
  movies["MediaContainer"]["size"] = movies["MediaContainer"]["Metadata"].size();
  return movies;
}

json served_shows() {
  return {{"MediaContainer",
           {{"size", 1},
            {"Metadata", json::array({{{"ratingKey", kShowKey}, {"key", "/library/metadata/500/children"}, {"title", "Lost"}, {"type", "show"}}})}}}};
}

json served_episodes() {
  json episodes = json::array();
  for (int index : {1, 2}) {
    episodes.push_back({{"ratingKey", std::to_string(500 + index)}, {"type", "episode"}, {"title", "Pilot (" + std::to_string(index) + ")"},
                        {"grandparentTitle", "Lost"}, {"parentIndex", 1}, {"index", index},
                        {"Media", json::array({{{"Part", json::array({{{"file", std::string(kTvRoot) + "/" + kTwoEpisodes}}})}}})}});
  }
  return {{"MediaContainer", {{"size", 2}, {"Metadata", episodes}}}};
}

// The dialog facility of the window, answering every confirmation "yes" and keeping each message.
class RecordingDialogs final : public kestrova::platform::Facility {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override { return kestrova::platform::kDialogScript; }
  void call(std::string_view operation, const json& arguments, kestrova::platform::NativeWindow&,
            kestrova::platform::AnswerFn answer) override {
    std::string text = arguments.value("message", "");
    std::lock_guard lock(mutex_);
    if (operation == "confirm") {
      confirmations_.push_back(text);
      answer(kestrova::CommandAnswer{true, "true"});
    } else if (operation == "message") {
      messages_.push_back(text);
      answer(kestrova::CommandAnswer{true, "null"});
    } else {
      answer(kestrova::CommandAnswer{true, "null"});
    }
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> confirmations() const {
    std::lock_guard lock(mutex_);
    return confirmations_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  std::vector<std::string> confirmations_;
};

struct MediaFile {
  std::string relative;  // below the library folder, as on the server
  std::string bytes;
};

// Bytes of a file of its own: a few kilobytes that differ from every other file's.
std::string contents_for(const std::string& name, std::size_t size) {
  std::string bytes(size, '\0');
  unsigned state = 2166136261u;
  for (char c : name) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 16);
  }
  return bytes;
}

// The local copy of the library: each movie file the recorded answer names, and a subtitle beside
// the first movie.
std::vector<MediaFile> media_files() {
  std::vector<MediaFile> files;
  const json served = served_movies();
  for (const auto& item : served["MediaContainer"]["Metadata"]) {
    for (const auto& part : item["Media"][0]["Part"]) {
      const std::string file = part["file"];
      const std::string relative = file.substr(std::string(kMoviesRoot).size() + 1);
      files.push_back({relative, contents_for(relative, 48 * 1024)});
    }
  }
  const std::string first = files.front().relative;
  files.push_back({first.substr(0, first.rfind('.')) + ".en.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n"});
  return files;
}

// The file of the TV library, below its local folder.
MediaFile episode_file() { return {kTwoEpisodes, contents_for(kTwoEpisodes, 32 * 1024)}; }

// The folders of the private home, from the environment the first run set.
fs::path home_folder(const char* name) { return fs::path(std::getenv(name)); }
fs::path media_folder() { return home_folder("HOME") / "media" / "Movies"; }
fs::path tv_folder() { return home_folder("HOME") / "media" / "TV"; }
fs::path logs_folder() { return home_folder("XDG_DATA_HOME") / "com.varnholt.kestrova" / "logs"; }




// Run 1: the page's own settings say, as a returning user's do, that the token is kept in the
// settings file; then the window closes.
int seed_run() { return seed_page_settings({{"general", {{"authPersistence", "file"}, {"theme", "dark"}}}}); }

// Run 2: the user's road through the window, with the checks of the files on the way.
int drive_run(const std::string& address, const std::string& shots, const fs::path& counts) {
  const fs::path media = media_folder();
  const fs::path logs = logs_folder();
  const std::vector<MediaFile> files = media_files();

  auto builder = kestrova::app::make_shell_builder();
  auto dialogs_owned = std::make_unique<RecordingDialogs>();
  RecordingDialogs* dialogs = dialogs_owned.get();
  for (auto& facility : builder.facilities) {
    if (facility->name() == "dialog") facility = std::move(dialogs_owned);
  }
  const json found = kestrova::testing::loopback_server_found("E2E Server", address);
  builder.set_command_handler(kestrova::testing::loopback_commands(found));
  Steps steps;
  ShellControl* shell = nullptr;
  json rows;
  auto script = [&](const std::string& body, std::function<void(json)> then) {
    shell->run_script(std::string(kPrelude) + body, [then](auto result) { then(parsed(result)); });
  };
  // A step whose check failed ends the run: the later steps build on it.
  auto stop_unless = [&](bool ok, const std::function<void()>& next) {
    if (ok) next();
    else shell->quit(1);
  };

  // From Home to the preview of the movie library.
  steps.add([&](auto next) {
    script(R"JS(
      await until(() => button("Logout"), "the sign-in restored from the settings file");
      const radio = await until(() => [...document.querySelectorAll("[data-testid=server-row]")]
        .find((row) => row.textContent.includes("E2E Server"))?.querySelector("input"), "the server");
      radio.click();
      (await until(() => button("Continue"), "Continue")).click();
      (await until(() => button("Open"), "the mapped movie library")).click();
      await until(() => gridRows().length === 5 && gridRows().some((row) => row.subtitles > 0), "the preview rows");
      await sleep(1000);
      return gridRows();)JS",
           [&, next](json answer) {
             rows = answer;
             bool two_parts = false;
             if (answer.is_array()) {
               for (const auto& row : answer) two_parts = two_parts || row.value("parts", "") == "2 parts";
             }
             const bool listed = answer.is_array() && answer.size() == 5;
             check(listed, "the preview lists the library's five movies, one of them in two parts", answer.dump());
             check(two_parts, "the movie in two parts shows its part count", answer.dump());
             stop_unless(listed, next);
           });
  });

  // Select the page, Proceed, confirm, and wait for the summary.
  steps.add([&](auto next) {
    script(R"JS(
      (await until(() => document.querySelector('[aria-label="Select or deselect all rows on this page"]'), "the page box")).click();
      await until(() => [...document.querySelectorAll("[data-testid=preview-row] [role=switch]")].every((s) => s.getAttribute("aria-checked") === "true"), "the selection");
      await sleep(300);
      return null;)JS",
           [&, next](json) {
             take_screenshot(shots, "e2e_preview_grid.png");
             script(R"JS(
               (await until(() => button("Proceed"), "Proceed")).click();
               await until(() => [...document.querySelectorAll("h2")].find((h) => h.textContent === "Rename summary"), "the summary");
               const text = document.querySelector('[aria-labelledby="summary-heading"]').textContent;
               return text;)JS",
                    [&, next](json summary) {
                      take_screenshot(shots, "e2e_rename_summary.png");
                      const bool applied = summary.is_string() &&
                                           summary.get<std::string>().find("Operations applied: 7") != std::string::npos &&
                                           summary.get<std::string>().find("Operations failed: 0") != std::string::npos;
                      check(applied, "the summary reports seven operations applied (both parts of one movie), none failed", summary.dump());
                      auto asked = dialogs->confirmations();
                      check(asked.size() == 1 && asked[0].find("5 of 5 selected rows, on this page") != std::string::npos,
                            "Proceed asks first, saying how many selected rows it sends", asked.empty() ? "" : asked[0]);
                      stop_unless(applied, next);
                    });
           });
  });

  // Every file at its proposed path with its bytes; a rollback log.
  steps.add([&](auto next) {
    std::map<std::string, std::string> proposed_of;  // original relative → proposed relative
    for (const auto& row : rows) proposed_of[row["current"].get<std::string>()] = row["proposed"].get<std::string>();
    bool all_moved = true;
    std::string detail;
    for (const auto& f : files) {
      std::string target;
      if (auto it = proposed_of.find(f.relative); it != proposed_of.end()) {
        target = it->second;
      } else if (f.relative == kParts[1]) {
        // The second part follows the first, under its own number.
        target = proposed_of[kParts[0]];
        if (const auto at = target.rfind(" - pt1."); at != std::string::npos) target.replace(at, 7, " - pt2.");
      } else {
        // The subtitle follows its video into the video's new folder, under the video's new name.
        const std::string video = files.front().relative;
        const std::string new_video = proposed_of[video];
        target = new_video.substr(0, new_video.rfind('.')) + ".en.srt";
      }
      const bool moved = !fs::exists(media / f.relative) && fs::exists(media / target) && read_file(media / target) == f.bytes;
      if (!moved) detail += f.relative + " → " + target + "; ";
      all_moved = all_moved && moved;
    }
    check(all_moved, "every file is at its proposed path with its bytes", detail);
    bool log_found = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(logs, ec)) {
      log_found = log_found || entry.path().filename().string().starts_with("rollback_");
    }
    check(log_found, "a rollback log was written");
    next();
  });

  // "↶ Undo" brings every file back.
  steps.add([&](auto next) {
    script(R"JS(
      (await until(() => button("Close"), "the summary's Close")).click();
      (await until(() => button("↶ Undo"), "Undo")).click();
      (await until(() => button("Undo Last Rename"), "the undo confirmation")).click();
      await until(() => gridRows().length === 5, "the rows after the undo");
      await sleep(1500);
      return gridRows();)JS",
           [&, next](json after) {
             auto messages = dialogs->messages();
             bool said = false;
             for (const auto& m : messages) said = said || m == "Successfully undid 7 operations.";
             check(said, "the undo reports seven operations undone", json(messages).dump());
             bool all_back = true;
             std::string detail;
             for (const auto& f : files) {
               const bool back = fs::exists(media / f.relative) && read_file(media / f.relative) == f.bytes;
               if (!back) detail += f.relative + "; ";
               all_back = all_back && back;
             }
             check(all_back, "every file is back where it was, byte for byte", detail);
             check(after.is_array() && after.size() == 5, "the preview reloads after the undo", after.dump());
             next();
           });
  });

  // The TV library: the show's file holding two episodes is one row, renamed once, and back.
  const fs::path tv = tv_folder();
  const MediaFile two_episodes = episode_file();
  std::string episode_target;
  steps.add([&](auto next) {
    script(R"JS(
      (await until(() => button("Back"), "Back")).click();
      const card = await until(() => [...document.querySelectorAll("[data-testid=library-card]")]
        .find((c) => c.textContent.includes("TV Shows")), "the TV library");
      (await until(() => [...card.querySelectorAll("button")].find((b) => b.textContent.trim() === "Open" && !b.disabled), "its Open")).click();
      (await until(() => [...document.querySelectorAll("[data-testid=show-card] button")].find((b) => b.textContent.trim() === "Lost"), "the show")).click();
      await until(() => gridRows().length >= 1, "the episode rows");
      await sleep(1000);
      return gridRows();)JS",
           [&, next](json answer) {
             const bool one = answer.is_array() && answer.size() == 1;
             check(one, "the file the server lists once per episode is one row", answer.dump());
             if (one) episode_target = answer[0]["proposed"];
             check(episode_target == "Lost/Season 01/Lost - S01E01-E02 - Pilot (1) (Episodes 1-2).mkv",
                   "its name keeps both episodes in the server's form", episode_target);
             stop_unless(one, next);
           });
  });
  steps.add([&](auto next) {
    script(R"JS(
      (await until(() => document.querySelector('[aria-label="Select or deselect all rows on this page"]'), "the page box")).click();
      await until(() => [...document.querySelectorAll("[data-testid=preview-row] [role=switch]")].every((s) => s.getAttribute("aria-checked") === "true"), "the selection");
      (await until(() => button("Proceed"), "Proceed")).click();
      await until(() => [...document.querySelectorAll("h2")].find((h) => h.textContent === "Rename summary"), "the summary");
      return document.querySelector('[aria-labelledby="summary-heading"]').textContent;)JS",
           [&, next](json summary) {
             take_screenshot(shots, "e2e_episodes_summary.png");
             const bool applied = summary.is_string() &&
                                  summary.get<std::string>().find("Operations applied: 1") != std::string::npos &&
                                  summary.get<std::string>().find("Operations failed: 0") != std::string::npos;
             check(applied, "the two-episode file is renamed once, nothing failed", summary.dump());
             const bool moved = !fs::exists(tv / two_episodes.relative) && fs::exists(tv / episode_target) &&
                                read_file(tv / episode_target) == two_episodes.bytes;
             check(moved, "the two-episode file is at its proposed path with its bytes", episode_target);
             stop_unless(applied, next);
           });
  });
  steps.add([&](auto next) {
    script(R"JS(
      (await until(() => button("Close"), "the summary's Close")).click();
      (await until(() => button("↶ Undo"), "Undo")).click();
      (await until(() => button("Undo Last Rename"), "the undo confirmation")).click();
      await until(() => gridRows().length === 1, "the rows after the undo");
      await sleep(1000);
      return null;)JS",
           [&, next](json) {
             bool said = false;
             for (const auto& m : dialogs->messages()) said = said || m == "Successfully undid 1 operations.";
             check(said, "the undo of the episodes reports one operation undone", json(dialogs->messages()).dump());
             const bool back = fs::exists(tv / two_episodes.relative) && read_file(tv / two_episodes.relative) == two_episodes.bytes &&
                               !fs::exists(tv / episode_target);
             check(back, "the two-episode file is back where it was, byte for byte");
             next();
           });
  });

  steps.add([&](auto) { shell->quit(0); });

  builder.on_page_loaded([&](ShellControl& control) {
    if (shell) return;
    shell = &control;
    steps.start();
  });

  auto result = kestrova::platform::run_shell(std::move(builder), kestrova::app::build_context_or_exit());
  check(result.has_value() && *result == 0, "the window closes with exit code 0", result ? std::to_string(*result) : result.error());
  std::ofstream(counts) << passed << ' ' << failed;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing may hang a test run.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(240));
    std::fprintf(stderr, "kestrova_apply_e2e: timed out\n");
    std::_Exit(2);
  }).detach();
  if (argc == 2 && std::string(argv[1]) == "--seed") {
    const int code = seed_run();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  if (argc == 5 && std::string(argv[1]) == "--drive") {
    const int code = drive_run(argv[2], argv[3], argv[4]);
    std::fflush(nullptr);
    std::_Exit(code);
  }
  const std::string shots = argc > 1 ? argv[1] : "";

  char pattern[] = "/tmp/kestrova-e2e-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 2;
  const fs::path scratch = made;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    auto folder = scratch / name;
    fs::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Drawn without the compositor, the window's pixels are what a screenshot of the screen reads.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  const fs::path media = media_folder();
  fs::create_directories(media);
  for (const auto& f : media_files()) {
    fs::create_directories((media / f.relative).parent_path());
    write_file(media / f.relative, f.bytes);
  }
  fs::create_directories((tv_folder() / episode_file().relative).parent_path());
  write_file(tv_folder() / episode_file().relative, episode_file().bytes);

  // The loopback media server.
  LoopbackMediaServer server;
  server.serve(R"(/library/sections/?)", movie_sections().dump());
  server.serve_first_page("/library/sections/1/all", served_movies().dump());
  server.serve_first_page("/library/sections/2/all", served_shows().dump());
  server.serve_first_page(std::string("/library/metadata/") + kShowKey + "/allLeaves", served_episodes().dump());
  const std::string address = server.start();

  // The private home's settings file: the token kept in the file, the mapping of the library.
  json settings = {
      {"ui", {{"general", {{"authPersistence", "file"}, {"theme", "dark"}}}}},
      {"auth", {{"plexToken", kToken}}},
      {"pathMappings", json::array({{{"server_id", kServerMachine}, {"plex_root", kMoviesRoot}, {"local_root", media.string()}},
                                    {{"server_id", kServerMachine}, {"plex_root", kTvRoot}, {"local_root", tv_folder().string()}}})},
  };
  const fs::path config = home_folder("XDG_CONFIG_HOME") / "com.varnholt.kestrova";
  fs::create_directories(config);
  write_file(config / "settings.json", settings.dump(2));

  check(run_self({"--seed"}) == 0, "a first start stores the page's settings (the token kept in the file)");
  const fs::path counts = scratch / "counts";
  run_self({"--drive", address, shots, counts.string()});
  int drive_passed = 0, drive_failed = 0;
  std::ifstream(counts) >> drive_passed >> drive_failed;
  passed += drive_passed;
  failed += drive_failed;
  if (drive_passed + drive_failed == 0) check(false, "the drive through the window ran to its end");
  const std::vector<std::string> seen_tokens = server.tokens_seen();
  bool token_sent = !seen_tokens.empty();
  for (const auto& t : seen_tokens) token_sent = token_sent && t == kToken;
  check(token_sent, "the server was asked with the token from the settings file");

  server.stop();
  std::error_code ignored;
  if (!std::getenv("KESTROVA_E2E_KEEP")) fs::remove_all(scratch, ignored);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
