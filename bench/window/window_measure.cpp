// The preview of a large movie library measured as a user meets it, in the real window: the
// application's shell, embedded page and commands against the loopback media server of the
// end-to-end test, replaying a made-up movie section of N items whose files lie in a temporary
// folder mapped to the library's root. The sign-in is the end-to-end test's: a first start stores
// the page's settings (the token kept in the settings file, one page holding the whole library),
// the next restores it.
//
// Two figures per library size, each beside its floor in the same run:
//   (a) first rows: from the click on the library's "Open" until the first rows of the grid are
//       on screen, beside the library fetch alone (the same `fetch_library_content` call the page
//       makes, from the page to its answer), in interleaved pairs; the ratio is each pair's, the
//       median taken;
//   (b) memory: the PSS of the window's process and every process below it (WebKit's web and
//       network processes) with all N rows named and shown, beside a bare GTK + WebKitGTK window
//       showing an empty page (build/kestrova_bare_window), in interleaved pairs of fresh starts.
// And at the largest size given only (`--edits 0` leaves it out), settings edits as a user makes
// them: once every row is shown, the preview's own "Movie template" field changed back and forth
// (`--edits 5` times by default). For each edit: the time from the edit until every row is named
// again and shown (the page's measure of it; the 300 ms the settings settle first included), the
// naming pass itself (that measure), the time until the fresh subtitle preview has confirmed or
// replaced the rows (the measure of the whole recomputation, after which Proceed is enabled), and
// the longest gap between two animation frames meanwhile (WebKit reports no long tasks); the goals
// are a naming pass within 300 ms and no gap over 100 ms.
// The screenshot after the last edit goes with the others (`--shots`).
// The windows draw as the application does for its users, in WebKit's compositing mode (on this
// machine's software GL, layers and their tiles in the page's process); `--no-compositing` turns it
// off for both, which earlier figures used and which the page's process needs far less memory for.
//
// Not a test: run by hand under a display, in a network namespace with only lo, e.g.
//   unshare -n sh -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1400x900x24"
//     dbus-run-session -- build/kestrova_window_measure --runs 5 --memory-runs 3 --edits 5 --shots build/measure 1000 10000'
// (one line; `--no-compositing` before the sizes to draw without compositing), or `bench/window/measure` which does just that.
#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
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
#include "core/system_calls.h"
#include "platform/window.h"
#include "support/loopback_media_server.h"
#include "support/run_self.h"
#include "support/test_support.h"
#include "support/window_drive.h"
#include "window/process_memory.h"

namespace {

namespace fs = std::filesystem;
using kestrova::platform::ShellControl;
using kestrova::testing::kPrelude;
using kestrova::testing::LoopbackMediaServer;
using kestrova::testing::parsed;
using kestrova::testing::plex_fixture;
using kestrova::testing::run_self;
using kestrova::testing::write_file;
using kestrova::testing::kMoviesRoot;
using kestrova::testing::kServerMachine;
using nlohmann::json;

constexpr const char* kToken = "measure-file-token";
// The movie library of the recorded section list.
constexpr const char* kLibraryKey = "1";
constexpr const char* kLibraryTitle = "Movies";

fs::path home_folder(const char* name) { return fs::path(std::getenv(name)); }
fs::path media_folder() { return home_folder("HOME") / "media" / "Movies"; }

// A section of `count` movies as a server sends it: each element one of the recorded movies with
// its full metadata, under a title, rating key and file of its own. Half the files lie loose in the
// library's folder, half in a folder of their own; every tenth has a subtitle beside it.
struct Library {
  json elements;
  std::size_t bytes = 0;           // the whole section as one answer
  std::vector<std::string> files;  // below the library's folder
};

Library made_library(int count) {
  const json recorded = json::parse(plex_fixture("section_all/plex-api-rs__movies.json"))["MediaContainer"]["Metadata"];
  Library library;
  library.elements = json::array();
  for (int i = 0; i < count; ++i) {
    json item = recorded[static_cast<std::size_t>(i) % recorded.size()];
    const std::string title = item["title"].get<std::string>() + " " + std::to_string(i);
    const int year = 1950 + i % 70;
    const std::string stem = title + " (" + std::to_string(year) + ")";
    const std::string relative = i % 2 ? stem + "/" + stem + ".mkv" : "Film." + std::to_string(i) + "." + std::to_string(year) + ".mkv";
    const std::string key = std::to_string(100000 + i);
    item["ratingKey"] = key;
    item["key"] = "/library/metadata/" + key;
    item["title"] = title;
    item["year"] = year;
    item["Media"][0]["Part"][0]["file"] = std::string(kMoviesRoot) + "/" + relative;
    library.elements.push_back(std::move(item));
    library.files.push_back(relative);
    if (i % 10 == 0) library.files.push_back(relative.substr(0, relative.size() - 4) + ".en.srt");
  }
  library.bytes = library.elements.dump().size();
  return library;
}

// Signs in (restored from the settings file), picks the server and continues to the libraries.
constexpr const char* kSignIn = R"JS(
  await until(() => button("Logout"), "the sign-in restored from the settings file", 60000);
  const radio = await until(() => [...document.querySelectorAll("[data-testid=server-row]")]
    .find((row) => row.textContent.includes("Measure Server"))?.querySelector("input"), "the server");
  radio.click();
  (await until(() => button("Continue"), "Continue")).click();
)JS";

// The library's "Open", its opening until every row is shown, and the fetch alone.
constexpr const char* kLibrary = R"JS(
  const openButton = async () => {
    const card = await until(() => [...document.querySelectorAll("[data-testid=library-card]")]
      .find((c) => c.textContent.startsWith(LIBRARY_TITLE)), "the movie library", 60000);
    return until(() => [...card.querySelectorAll("button")].find((b) => b.textContent.trim() === "Open" && !b.disabled), "its Open", 60000);
  };
  // Opens the library and resolves once every row is named and shown: the grid's count says so and
  // the page has recorded the end of its recomputation. The first rows' time is taken at the frame
  // after they enter the page.
  const openLibrary = async () => {
    const open = await openButton();
    performance.clearMeasures("kestrova:preview-recompute");
    const firstShown = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (!document.querySelector("[data-testid=preview-row]")) return;
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now()));
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    const asked = performance.now();
    open.click();
    const first = (await firstShown) - asked;
    const naming = performance.getEntriesByName("kestrova:preview-first-rows").at(-1)?.duration ?? 0;
    await until(() => document.querySelector(`[aria-label="${COUNT} movies loaded"]`) &&
      performance.getEntriesByName("kestrova:preview-recompute").length > 0, "every row", 900000);
    const all = performance.now() - asked;
    return { first, naming, all, rows: document.querySelectorAll("[data-testid=preview-row]").length };
  };
  // The library fetch alone: the call the page makes for it, from the page to its parsed answer.
  const fetchAlone = async () => {
    const asked = performance.now();
    const answer = await window.__kestrova_ipc.call("fetch_library_content",
      { server: SERVER, libraryKey: LIBRARY_KEY, token: TOKEN, start: 0, size: COUNT });
    const fetch = performance.now() - asked;
    if (answer?.MediaContainer?.Metadata?.length !== COUNT) throw new Error("the fetch gave another library");
    return fetch;
  };
)JS";

// Settings edits in the preview's own "Movie template" field, each once the rows of the one before
// are shown, the value set through the input's own setter and an input event sent, as typing does,
// so React sees it. Each edit's figures are taken inside the page: from the edit to the end of the
// page's measure of the recomputation it started (the measure's own end, not when a poll saw it),
// and the longest gap between two animation frames from the edit until two frames after that end.
constexpr const char* kEdits = R"JS(
  const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const editTemplate = async (times) => {
    const field = await until(() => document.querySelector('input[aria-label="Movie template"]'), "the Movie template field");
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const templates = [field.value, "{title} - {year}{ext}"];
    const edits = [];
    for (let i = 1; i <= times; i++) {
      const before = gridRows()[0].proposed;
      performance.clearMeasures("kestrova:preview-recompute");
      performance.clearMeasures("kestrova:preview-named");
      const held = { gap: 0, watching: true };
      await new Promise((resolve) => {
        let last = 0;
        const frame = (now) => {
          if (last > 0) held.gap = Math.max(held.gap, now - last);
          else resolve();
          last = now;
          if (held.watching) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
      const edited = performance.now();
      setValue.call(field, templates[i % 2]);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      const entry = await until(() => performance.getEntriesByName("kestrova:preview-recompute")[0], "the rows named again", 600000);
      await frames();
      held.watching = false;
      const after = await until(() => gridRows()[0]?.proposed !== before && gridRows()[0]?.proposed, "the rows to change");
      // The rows shown at once, paired with the last preview's findings; without them, the whole pass.
      const named = performance.getEntriesByName("kestrova:preview-named")[0] ?? entry;
      edits.push({ toNamed: named.startTime + named.duration - edited, pass: named.duration, rows: named.detail?.rows ?? 0,
                   toChecked: entry.startTime + entry.duration - edited, checkedPass: entry.duration, gap: held.gap, before, after });
    }
    return edits;
  };
)JS";

std::string script_constants(const std::string& address, int count) {
  return "const SERVER = " + json(address).dump() + ", TOKEN = " + json(kToken).dump() + ", COUNT = " + std::to_string(count) +
         ", LIBRARY_KEY = " + json(kLibraryKey).dump() + ", LIBRARY_TITLE = " + json(kLibraryTitle).dump() + ";\n";
}

std::mutex native_fetches_mutex;
std::vector<double> native_fetches;
// How often the page called each command.
std::map<std::string, int> commands_called;

// The answer handed on as it is, the time since now kept among the native fetches.
kestrova::platform::AnswerFn timed(kestrova::platform::AnswerFn answer) {
  const auto asked = std::chrono::steady_clock::now();
  return [answer = std::move(answer), asked](kestrova::CommandAnswer given) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - asked;
    {
      std::lock_guard lock(native_fetches_mutex);
      native_fetches.push_back(took.count());
    }
    answer(std::move(given));
  };
}

// Runs the window with discovery finding the loopback server alone and `script` driven once
// the page has loaded; `done` gets the script's answer and the shell, and closes it.
int run_window(const std::string& address, const std::string& script, std::function<void(json, ShellControl&)> done) {
  auto builder = kestrova::app::make_shell_builder();
  const json found = kestrova::testing::loopback_server_found("Measure Server", address);
  // The fetches' own time on the native side, from the call to its answer, beside the page's.
  builder.set_command_handler([commands = kestrova::testing::loopback_commands(found)](
                                  std::string name, json args, kestrova::platform::AnswerFn answer, kestrova::AppHandle app) {
    if (name.starts_with("fetch_library")) answer = timed(std::move(answer));
    {
      std::lock_guard lock(native_fetches_mutex);
      ++commands_called[name];
    }
    return commands(std::move(name), std::move(args), std::move(answer), std::move(app));
  });
  bool started = false;
  builder.on_page_loaded([&](ShellControl& shell) {
    if (std::exchange(started, true)) return;
    shell.request_window_size(1300, 800);
    shell.run_script(std::string(kPrelude) + script, [&](auto result) { done(parsed(result), shell); });
  });
  auto result = kestrova::platform::run_shell(std::move(builder), kestrova::app::build_context_or_exit());
  return result ? *result : 1;
}

// Child run: `runs` interleaved pairs of (open the library → first rows) and (the fetch alone),
// the order within a pair alternating; the pairs as JSON into `out`.
int time_run(const std::string& address, int count, int runs, const std::string& out) {
  const std::string script = script_constants(address, count) + kSignIn + kLibrary + "const runs = " + std::to_string(runs) + R"JS(;
    const pairs = [];
    for (let run = 0; run < runs; run++) {
      let fetch, opened;
      if (run % 2 === 0) {
        opened = await openLibrary();
        await sleep(1000);
        fetch = await fetchAlone();
      } else {
        fetch = await fetchAlone();
        await sleep(1000);
        opened = await openLibrary();
      }
      pairs.push({ ...opened, fetch });
      (await until(() => button("Back"), "Back")).click();
      await sleep(1500);
    }
    return pairs;)JS";
  int code = 1;
  run_window(address, script, [&](json pairs, ShellControl& shell) {
    {
      // Each pair made two fetches, in the order the pair ran them.
      std::lock_guard lock(native_fetches_mutex);
      for (std::size_t i = 0; pairs.is_array() && i < pairs.size() && 2 * i + 1 < native_fetches.size(); ++i) {
        pairs[i]["native_fetch"] = json::array({native_fetches[2 * i], native_fetches[2 * i + 1]});
      }
    }
    std::ofstream(out) << pairs.dump();
    code = pairs.is_array() ? 0 : 1;
    if (!pairs.is_array()) std::fprintf(stderr, "the timed run failed: %s\n", pairs.dump().c_str());
    shell.quit(code);
  });
  return code;
}

// Child run: open the library once in a fresh window, wait until every row is shown and the
// window has been still for a moment, then read the memory of this process and all below it.
int memory_run(const std::string& address, int count, const std::string& out, const std::string& shots) {
  const std::string constants = script_constants(address, count);
  int code = 1;
  json line;
  auto read = [&](const char* name) {
    {
      std::lock_guard lock(native_fetches_mutex);
      line[std::string(name) + "_commands"] = commands_called;
    }
    const auto memories = kestrova::bench::tree_memory(getpid());
    line[name] = {{"pss_kb", kestrova::bench::total_pss_kb(memories)}, {"processes", kestrova::bench::describe(memories)}};
  };
  auto finish = [&](ShellControl& shell, int exit_code) {
    code = exit_code;
    std::ofstream(out) << line.dump();
    shell.quit(code);
  };
  // Signed in, on the libraries, still for a moment: what the page costs before the preview.
  run_window(address, constants + kSignIn + kLibrary + "await openButton(); await sleep(3000); return true;", [&](json ready, ShellControl& shell) {
    if (ready != true) {
      std::fprintf(stderr, "the memory run failed: %s\n", ready.dump().c_str());
      return finish(shell, 1);
    }
    read("libraries");
    // Every row named and shown, 3 s still.
    shell.run_script(std::string(kPrelude) + constants + kLibrary + "const opened = await openLibrary(); await sleep(3000); return opened;",
                     [&](auto result) {
                       const json opened = parsed(result);
                       line["opened"] = opened;
                       if (!opened.is_object() || opened.value("rows", 0) == 0) {
                         std::fprintf(stderr, "the memory run failed: %s\n", opened.dump().c_str());
                         return finish(shell, 1);
                       }
                       read("rows");
                       kestrova::testing::take_screenshot(shots, "measure_rows_" + std::to_string(count) + ".png");
                       // The same after a longer rest, and what of the window's own process is free
                       // heap the C library held (given back by malloc_trim).
                       shell.run_script(std::string(kPrelude) + "await sleep(20000); return true;", [&](auto) {
                         read("rested");
                         const long before_trim = kestrova::bench::memory_of(getpid()).pss_kb;
                         malloc_trim(0);
                         line["trimmed_kb"] = before_trim - kestrova::bench::memory_of(getpid()).pss_kb;
                         finish(shell, 0);
                       });
                     });
  });
  return code;
}

// Child run: open the library once in a fresh window, every row shown, then `times` settings
// edits; the edits as JSON into `out` (with the page's commands during them), a screenshot after
// the last.
int edit_run(const std::string& address, int count, int times, const std::string& out, const std::string& shots) {
  const std::string constants = script_constants(address, count);
  int code = 1;
  json line;
  auto finish = [&](ShellControl& shell, int exit_code) {
    code = exit_code;
    std::ofstream(out) << line.dump();
    shell.quit(code);
  };
  run_window(address, constants + kSignIn + kLibrary + "const opened = await openLibrary(); await sleep(1000); return opened;",
             [&](json opened, ShellControl& shell) {
               if (!opened.is_object() || opened.value("rows", 0) == 0) {
                 std::fprintf(stderr, "the edit run failed to open the library: %s\n", opened.dump().c_str());
                 return finish(shell, 1);
               }
               {
                 std::lock_guard lock(native_fetches_mutex);
                 line["commands_before"] = commands_called;
               }
               shell.run_script(std::string(kPrelude) + kEdits + "return await editTemplate(" + std::to_string(times) + ");",
                                [&](auto result) {
                                  line["edits"] = parsed(result);
                                  {
                                    std::lock_guard lock(native_fetches_mutex);
                                    line["commands_after"] = commands_called;
                                  }
                                  kestrova::testing::take_screenshot(shots, "measure_edit_" + std::to_string(count) + ".png");
                                  const bool edited = line["edits"].is_array() && line["edits"].size() == static_cast<std::size_t>(times);
                                  if (!edited) std::fprintf(stderr, "the edits failed: %s\n", line["edits"].dump().c_str());
                                  finish(shell, edited ? 0 : 1);
                                });
             });
  return code;
}

// The page's commands between two readings of the counts, as "N name, ...".
std::string commands_between(const json& before, const json& after) {
  std::string text;
  for (const auto& [name, calls] : after.items()) {
    const int made = calls.get<int>() - before.value(name, 0);
    if (made > 0) text += (text.empty() ? "" : ", ") + std::to_string(made) + " " + name;
  }
  return text.empty() ? "none" : text;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

json read_json(const fs::path& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return json::parse(text, nullptr, false);
}

// One library size: a private home, the files, the server, the seed run, then the timed run, the
// settings edits (when asked) and the memory pairs, each a fresh process.
bool measure_size(int count, int runs, int memory_runs, int edits, const std::string& shots) {
  char pattern[] = "/tmp/kestrova-measure-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return false;
  const fs::path scratch = made;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    fs::create_directories(scratch / name);
    setenv(name, (scratch / name).c_str(), 1);
  }
  const Library library = made_library(count);
  const fs::path media = media_folder();
  for (const auto& relative : library.files) {
    fs::create_directories((media / relative).parent_path());
    write_file(media / relative, relative);
  }
  LoopbackMediaServer server;
  server.serve(R"(/library/sections/?)", kestrova::testing::recorded_sections({{kLibraryKey, kMoviesRoot}}).dump());
  server.serve_section(std::string("/library/sections/") + kLibraryKey + "/all", library.elements);
  const std::string address = server.start();
  const json settings = {
      {"ui", {{"general", {{"authPersistence", "file"}, {"theme", "dark"}}}}},
      {"auth", {{"plexToken", kToken}}},
      {"pathMappings", json::array({{{"server_id", kServerMachine}, {"plex_root", kMoviesRoot}, {"local_root", media.string()}}})},
  };
  const fs::path config = home_folder("XDG_CONFIG_HOME") / "com.varnholt.kestrova";
  fs::create_directories(config);
  write_file(config / "settings.json", settings.dump(2));
  std::printf("== %d movies (%zu files, a section of %.1f MB)\n", count, library.files.size(), library.bytes / 1e6);
  std::fflush(stdout);

  bool ok = run_self({"--seed", std::to_string(count)}) == 0;
  if (!ok) std::printf("the first start could not store the page's settings\n");

  if (ok && runs > 0) {
    const fs::path out = scratch / "pairs.json";
    ok = run_self({"--time", address, std::to_string(count), std::to_string(runs), out.string()}) == 0;
    const json pairs = read_json(out);
    std::vector<double> firsts, fetches, ratios, alls;
    if (pairs.is_array()) {
      for (const auto& pair : pairs) {
        const double first = pair["first"], fetch = pair["fetch"], all = pair["all"];
        const json native = pair.value("native_fetch", json::array());
        std::printf("  open → first rows %.0f ms (%.0f ms of them naming the first page), every row %.0f ms; the fetch alone %.0f ms "
                    "(native side %s ms); ratio %.2f×\n",
                    first, pair.value("naming", 0.0), all, fetch, native.dump().c_str(), first / fetch);
        firsts.push_back(first);
        fetches.push_back(fetch);
        alls.push_back(all);
        ratios.push_back(first / fetch);
      }
      std::printf("first rows, %d movies: median %.0f ms beside the fetch's %.0f ms: %.2f× (median of %zu pairs; every row %.0f ms)\n",
                  count, median(firsts), median(fetches), median(ratios), ratios.size(), median(alls));
    } else {
      std::printf("the timed run gave no figures\n");
    }
  }

  if (ok && edits > 0) {
    const fs::path out = scratch / "edits.json";
    ok = run_self({"--edits", address, std::to_string(count), std::to_string(edits), out.string(), shots}) == 0;
    const json run = read_json(out);
    if (ok && run.is_object() && run["edits"].is_array()) {
      std::vector<double> to_named, passes, checked, gaps;
      for (const auto& edit : run["edits"]) {
        std::printf("  edit to \"%s\": every row named %.0f ms after the edit (naming pass %.0f ms, %d rows), confirmed by "
                    "the fresh preview %.0f ms after it (pass %.0f ms); longest gap between frames %.0f ms\n",
                    edit["after"].get<std::string>().c_str(), edit["toNamed"].get<double>(), edit["pass"].get<double>(),
                    edit["rows"].get<int>(), edit["toChecked"].get<double>(), edit["checkedPass"].get<double>(),
                    edit["gap"].get<double>());
        to_named.push_back(edit["toNamed"]);
        passes.push_back(edit["pass"]);
        checked.push_back(edit["checkedPass"]);
        gaps.push_back(edit["gap"]);
      }
      std::printf("    the page's commands during the edits: %s\n",
                  commands_between(run["commands_before"], run["commands_after"]).c_str());
      std::printf("settings edit, %d movies (%zu edits): every row named %.0f ms after the edit, median (worst %.0f ms; the "
                  "settings settle 300 ms first); naming pass median %.0f ms (worst %.0f ms) beside the goal of 300 ms, the fresh "
                  "preview's confirmation %.0f ms (worst %.0f ms) into the pass; longest gap between frames median %.0f ms (worst "
                  "%.0f ms) beside the goal of 100 ms\n",
                  count, passes.size(), median(to_named), *std::ranges::max_element(to_named), median(passes),
                  *std::ranges::max_element(passes), median(checked), *std::ranges::max_element(checked), median(gaps),
                  *std::ranges::max_element(gaps));
    } else {
      std::printf("the edit run gave no figures\n");
      ok = false;
    }
  }

  std::vector<double> bare_mb, window_mb, rested_mb;
  for (int i = 0; ok && i < memory_runs; ++i) {
    const fs::path bare_out = scratch / "bare.json";
    const fs::path window_out = scratch / "window.json";
    ok = run_self({"--bare", bare_out.string()}) == 0 &&
         run_self({"--memory", address, std::to_string(count), window_out.string(), i == 0 ? shots : ""}) == 0;
    const json bare = read_json(bare_out), window = read_json(window_out);
    if (!ok || !bare.is_object() || !window.is_object()) {
      std::printf("the memory pair %d failed\n", i + 1);
      ok = false;
      break;
    }
    const double b = bare["pss_kb"].get<double>() / 1024, w = window["rows"]["pss_kb"].get<double>() / 1024;
    const double r = window["rested"]["pss_kb"].get<double>() / 1024;
    auto processes = [](const json& reading) { return reading["processes"].get<std::string>(); };
    std::printf("  bare window %.0f MB (%s)\n", b, processes(bare).c_str());
    std::printf("  window on the libraries %.0f MB (%s)\n", window["libraries"]["pss_kb"].get<double>() / 1024,
                processes(window["libraries"]).c_str());
    std::printf("  window with %d rows %.0f MB (%s)\n", count, w, processes(window["rows"]).c_str());
    std::printf("    the page's commands until then: %s\n", window["rows_commands"].dump().c_str());
    std::printf("  the same 20 s later %.0f MB (%s); free heap the C library held in the window's process: %.0f MB\n", r,
                processes(window["rested"]).c_str(), window.value("trimmed_kb", 0.0) / 1024);
    bare_mb.push_back(b);
    window_mb.push_back(w);
    rested_mb.push_back(r);
  }
  if (!window_mb.empty()) {
    const double bare = median(bare_mb), shown = median(window_mb), rested = median(rested_mb);
    std::printf("memory, %d rows: median %.0f MB (20 s later %.0f MB) beside the bare window's %.0f MB: + %.0f MB (+ %.0f MB), "
                "%.2f× (%.2f×) (median of %zu pairs)\n",
                count, shown, rested, bare, shown - bare, rested - bare, shown / bare, rested / bare, window_mb.size());
  }
  std::fflush(stdout);
  server.stop();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // As the application's start does, for the windows this program runs.
  kestrova::sys::limit_heap_retention();
  std::vector<std::string> args(argv + 1, argv + argc);
  // The child runs, started by the parent below.
  if (args.size() == 2 && args[0] == "--seed") {
    const int code = kestrova::testing::seed_page_settings(
        {{"general", {{"authPersistence", "file"}, {"theme", "dark"}, {"pagination", {{"defaultMovieLimit", std::stoi(args[1])}}}}}});
    std::fflush(nullptr);
    std::_Exit(code);
  }
  if (args.size() == 5 && args[0] == "--time") {
    const int code = time_run(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4]);
    std::fflush(nullptr);
    std::_Exit(code);
  }
  if (args.size() == 5 && args[0] == "--memory") {
    const int code = memory_run(args[1], std::stoi(args[2]), args[3], args[4]);
    std::fflush(nullptr);
    std::_Exit(code);
  }
  if (args.size() == 6 && args[0] == "--edits") {
    const int code = edit_run(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4], args[5]);
    std::fflush(nullptr);
    std::_Exit(code);
  }
  if (args.size() == 2 && args[0] == "--bare") {
    // The bare window beside this program, its one line of figures into the file.
    const std::string bare = (fs::canonical("/proc/self/exe").parent_path() / "kestrova_bare_window").string();
    // The floor is WebKitGTK as it comes: none of the application's heap settings.
    unsetenv("GLIBC_TUNABLES");
    const std::string command = "'" + bare + "' > '" + args[1] + "'";
    std::fflush(nullptr);
    std::_Exit(std::system(command.c_str()) == 0 ? 0 : 1);
  }

  int runs = 5, memory_runs = 3, edits = 5;
  std::string shots;
  std::vector<int> counts;
  bool no_compositing = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-compositing") no_compositing = true;
    else if (args[i] == "--runs" && i + 1 < args.size()) runs = std::stoi(args[++i]);
    else if (args[i] == "--memory-runs" && i + 1 < args.size()) memory_runs = std::stoi(args[++i]);
    else if (args[i] == "--edits" && i + 1 < args.size()) edits = std::stoi(args[++i]);
    else if (args[i] == "--shots" && i + 1 < args.size()) shots = args[++i];
    else counts.push_back(std::stoi(args[i]));
  }
  if (counts.empty()) counts = {1000, 10000};
  // Nothing may hang.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::minutes(90));
    std::fprintf(stderr, "kestrova_window_measure: timed out\n");
    std::_Exit(2);
  }).detach();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Both windows draw as the application does for its users, in WebKit's compositing mode; with
  // `--no-compositing` both draw without it, as the end-to-end test does for its screenshots.
  if (no_compositing) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  bool ok = true;
  const int largest = *std::ranges::max_element(counts);
  for (int count : counts) ok = measure_size(count, runs, memory_runs, count == largest ? edits : 0, shots) && ok;
  std::fflush(nullptr);
  std::_Exit(ok ? 0 : 1);
}
