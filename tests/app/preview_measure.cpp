// Measures the preview in the real window: the real shell, the embedded page and the real
// dispatcher (the sanitiser, the movie destinations and the subtitle preview run natively), with
// the media server's answers made up here: one server, one movie library of N files. The page is
// driven from inside: Home, Continue, the library's Open, then "Reload". Prints the page's own
// measure of the recomputation and the time from "Reload" until the last row is on screen.
// Not a test; run by hand under a display:
//   xvfb-run -a dbus-run-session -- build/src/app/kestrova_preview_measure 2000
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "platform/window.h"

namespace {

using kestrova::platform::ShellControl;
using nlohmann::json;

// Builds the made-up answer to fetch_library_content with count movies keyed r0, r1 and so on. Odd
// entries sit in their own folder (i = 3 gives /data/movies/Film 3/Film.3.Extended.mkv) and even
// ones sit directly under the root (i = 2 gives /data/movies/Film.2.mkv), so the preview sees both
// layouts.
json library_page(int count) {
  json items = json::array();
  for (int i = 0; i < count; ++i) {
    const std::string name = "Film " + std::to_string(i);
    const std::string file = i % 2 ? "/data/movies/" + name + "/Film." + std::to_string(i) + ".Extended.mkv"
                                   : "/data/movies/Film." + std::to_string(i) + ".mkv";
    items.push_back({{"ratingKey", std::string("r").append(std::to_string(i))},
                     {"title", name},
                     {"year", 1950 + i % 70},
                     {"Media", json::array({{{"Part", json::array({{{"file", file}}})}}})}});
  }
  // Offset 0 and size count make one page hold the whole library, which matches the
  // defaultMovieLimit that main writes.
  return {{"MediaContainer", {{"offset", 0}, {"size", count}, {"Metadata", items}}}};
}

// Clicks through to the preview and waits for its last row; then "Reload" and the same again.
std::string drive_script(int count) {
  // The count is spliced into the aria-label selector, e.g. 2000 gives [aria-label="2000 movies
  // loaded"]. Each wait polls every 20 ms up to 6000 times, about two minutes, then throws. The
  // script returns both recomputation times, the time from the Reload click to the frame after the
  // rows show, and the row count.
  return R"JS(
    const wait = async (find, what) => {
      for (let i = 0; i < 6000; i++) {
        const found = find();
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      throw new Error("not found: " + what);
    };
    const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
    await wait(() => button("Logout"), "Logout");
    const radio = await wait(() => [...document.querySelectorAll("label")].find((l) => l.textContent.includes("Living Room"))?.querySelector("input"), "server");
    radio.click();
    (await wait(() => button("Continue"), "Continue")).click();
    const card = await wait(() => [...document.querySelectorAll("[data-testid=library-card]")].find((c) => c.textContent.startsWith("Films")), "library");
    (await wait(() => [...card.querySelectorAll("button")].find((b) => b.textContent.trim() === "Open" && !b.disabled), "Open")).click();
    // The grid shows a page of rows: the rows are all there once the count says so.
    const last = () => document.querySelector('[aria-label=")JS" +
         std::to_string(count) + R"JS( movies loaded"]') && document.querySelector("[data-testid=preview-row]");
    const measured = () => performance.getEntriesByName("kestrova:preview-recompute");
    await wait(() => last() && measured().length > 0, "first rows");
    const first = measured()[0].duration;
    performance.clearMeasures("kestrova:preview-recompute");
    const started = performance.now();
    button("Reload").click();
    await wait(() => measured().length > 0 && last(), "reloaded rows");
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const shown = performance.now() - started;
    return { first, reload: measured()[0].duration, shown, rows: document.querySelectorAll("[data-testid=preview-row]").length };
  )JS";
}

// Runs the real shell once, answering the server's commands here and passing every other command
// to the real dispatcher. Returns 0 only when the shell ended with 0 and the page reported exactly
// count rows.
int measure(int count) {
  auto builder = kestrova::app::make_shell_builder();
  builder.set_command_handler([count](std::string name, json args, kestrova::platform::AnswerFn answer, kestrova::AppHandle app) {
    // Answers a command successfully with the value's JSON text and reports the command as
    // handled.
    auto give = [&](const json& value) {
      answer(kestrova::CommandAnswer{true, value.dump()});
      return true;
    };
    // The name is the label the script clicks, and machineIdentifier m-1 matches the server_id of
    // the path mapping in settings.json.
    if (name == "plex_discover") {
      return give(json::array({{{"name", "Living Room"}, {"address", "http://127.0.0.1:9"}, {"machineIdentifier", "m-1"}, {"owned", true}}}));
    }
    if (name == "plex_scan_subnet") return give(json::array());
    if (name == "secure_get_token") return give("measure-token");
    if (name == "secure_save_token" || name == "secure_clear_token") return give(nullptr);
    // The title Films is the card the script opens, and the root /data/movies is the plex_root
    // that the settings map to a local folder.
    if (name == "list_libraries") {
      return give(json::array({{{"key", "1"}, {"type", "movie"}, {"title", "Films"}, {"roots", json::array({"/data/movies"})}}}));
    }
    if (name == "fetch_library_content") return give(library_page(count));
    if (name == "fetch_collections" || name == "search_content") return give(json::object());
    // Anything not faked here goes to the real dispatcher, whose result says whether the command
    // is known.
    return kestrova::app::handle_command(std::move(name), std::move(args), std::move(answer), std::move(app));
  });
  // Stays 1 unless the page's report checks out, so a quit for any other reason counts as a
  // failure.
  int exit_code = 1;
  bool started = false;
  builder.on_page_loaded([&](ShellControl& shell) {
    // The page may load more than once. exchange returns the old flag, so only the first load
    // starts the script.
    if (std::exchange(started, true)) return;
    shell.request_window_size(1300, 800);
    shell.run_script(drive_script(count), [&, count](kestrova::Result<std::string> result) {
      // A failed script becomes an error object. Parsing with exceptions off turns bad text into a
      // discarded value, which is not an object and so takes the failure branch.
      json figures = result ? json::parse(*result, nullptr, false) : json{{"error", result.error()}};
      if (figures.is_object() && figures["rows"] == count) {
        std::printf("measure: real window, %d movie rows: recomputation %.0f ms on entry, %.0f ms on Reload; "
                    "Reload to the last row on screen %.0f ms\n",
                    count, figures["first"].get<double>(), figures["reload"].get<double>(), figures["shown"].get<double>());
        exit_code = 0;
      } else {
        std::printf("measure failed: %s\n", figures.dump().c_str());
      }
      shell.quit(exit_code);
    });
  });
  auto result = kestrova::platform::run_shell(std::move(builder), kestrova::app::build_context_or_exit());
  // Both must hold: the shell's own exit status and the page's report.
  return result && *result == 0 ? exit_code : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and the check below turns that into exit code 2.
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  char pattern[] = "/tmp/kestrova-measure-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. A null result
  // means no folder was made.
  const char* scratch = mkdtemp(pattern);
  if (!scratch || count <= 0) return 2;
  // Points home and the XDG folders into the scratch folder, so this run's settings, data and
  // caches start empty and stay apart from the user's.
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    auto folder = std::filesystem::path(scratch) / name;
    std::filesystem::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  // The library's folder is mapped, and one page holds the whole library.
  auto config = std::filesystem::path(scratch) / "XDG_CONFIG_HOME" / "com.varnholt.kestrova";
  std::filesystem::create_directories(config);
  // Sets the movie page limit to count, and maps files under /data/movies on server m-1 to the
  // scratch folder's movies.
  std::ofstream(config / "settings.json")
      << json{{"ui", {{"general", {{"pagination", {{"defaultMovieLimit", count}}}}}}},
              {"pathMappings", json::array({{{"server_id", "m-1"}, {"plex_root", "/data/movies"}, {"local_root", std::string(scratch) + "/movies"}}})}}
             .dump(2);
  // Nothing may hang.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::minutes(10));
    std::fprintf(stderr, "kestrova_preview_measure: timed out\n");
    std::_Exit(2);
  }).detach();
  const int code = measure(count);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  // _Exit does not flush stdio, so the printed figures are flushed first.
  std::fflush(nullptr);
  std::_Exit(code);
}
