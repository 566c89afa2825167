// Apply 1,000 renames across 50 folders through the apply command, then undo them, timing each
// step on its own. Runs in a temporary home folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "commands/dispatcher.h"
#include "core/json_text.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
constexpr int kFolders = 50, kFilesPerFolder = 20;

class NullApp final : public kestrova::AppServices {
 public:
  void emit_event(std::string_view, const Json&) override {}
};

// Runs one command through dispatch_command and blocks until its answer arrives: the callback sets
// the promise and get() waits on its future. The lambda holds p by reference, which stays valid
// because call cannot return before get() does.
kestrova::CommandAnswer call(const std::string& name, Json args) {
  std::promise<kestrova::CommandAnswer> p;
  kestrova::dispatch_command(kestrova::CommandCall{
      name, std::move(args), [&](kestrova::CommandAnswer a) { p.set_value(std::move(a)); }, std::make_shared<NullApp>()});
  return p.get_future().get();
}

// A fresh home for each iteration: settings that map the server root /data/media onto root/media,
// 1,000 small subtitle files, and the apply request that renames each eN.srt to "renamed N.srt" in
// the same folder.
struct Home {
  fs::path root;
  Json request;

  Home() {
    std::string tmpl = (fs::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    // HOME is set and the XDG variables removed so that the default XDG locations fall under this
    // temporary root, where the settings file below is written.
    setenv("HOME", root.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    fs::create_directories(root / ".config/com.varnholt.kestrova");
    std::ofstream(root / ".config/com.varnholt.kestrova/settings.json")
        << Json{{"pathMappings", Json::array({{{"server_id", "srv"}, {"plex_root", "/data/media"},
                                               {"local_root", (root / "media").string()}}})}}.dump();
    Json operations = Json::array();
    for (int f = 0; f < kFolders; ++f) {
      const std::string folder = "Show " + std::to_string(f);
      fs::create_directories(root / "media" / folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const std::string name = folder + "/e" + std::to_string(i) + ".srt";
        std::ofstream(root / "media" / name) << "subtitle " << f << ' ' << i;
        // Ids are f * 100 + i, which stay distinct while there are at most 100 files per folder;
        // folder 3, file 7 gives subtitle_307.
        operations.push_back({{"operation_type", "rename"}, {"original_path", "/data/media/" + name},
                              {"new_path", "/data/media/" + folder + "/renamed " + std::to_string(i) + ".srt"},
                              {"backup_path", nullptr}, {"operation_id", "subtitle_" + std::to_string(f * 100 + i)}});
      }
    }
    request = Json{{"request", {{"operations", operations}, {"server_id", "srv"}, {"_settings", nullptr}}}};
  }
  ~Home() { fs::remove_all(root); }
};

// The tree is built with timing paused, and so is the check of the answer, so only the apply
// command is timed.
void BM_Apply1000Renames(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Home home;
    state.ResumeTiming();
    auto answer = call("apply_renames", home.request);
    state.PauseTiming();
    // The answer body must report all 50 × 20 = 1,000 renames; otherwise the benchmark stops and
    // shows the body.
    if (!answer.ok || Json::parse(answer.body)["operations_applied"] != kFolders * kFilesPerFolder) {
      state.SkipWithError(answer.body.c_str());
    }
    state.ResumeTiming();
  }
}
// Wall-clock time, since call spends its time waiting on the future rather than computing; 20
// iterations, each on a new tree.
BENCHMARK(BM_Apply1000Renames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Each iteration makes a fresh tree and applies the renames untimed so that a rollback log exists,
// then times only the undo, which must reverse all 1,000.
void BM_Undo1000Renames(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Home home;
    // The apply answer is not checked here; a failed apply shows up in the undo's count below.
    call("apply_renames", home.request);
    state.ResumeTiming();
    auto answer = call("undo_last_rename", Json::object());
    state.PauseTiming();
    if (!answer.ok || Json::parse(answer.body)["operations_applied"] != kFolders * kFilesPerFolder) {
      state.SkipWithError(answer.body.c_str());
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Undo1000Renames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
