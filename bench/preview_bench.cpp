// Speed of the video rename preview over videos that have subtitles beside them, called as the page
// calls it (the command reads its arguments, previews and writes its answer), beside its floor:
// the bare system calls that reading the same folders needs (each folder listed once and each
// entry's type looked up). Two layouts: episodes in season folders of 20, and films where half lie
// loose in one library folder (5,000 of them at 10,000), the other half in folders of their own.
// A first preview reads every folder; a preview again over unchanged folders (what a settings edit
// asks) is measured beside the same floor.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>

#include "commands/dispatcher.h"
#include "core/json_text.h"
#include "core/system_calls.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEpisodesPerSeason = 20;

enum class Layout { Seasons, LooseFilms };

// A private HOME (no settings file: paths are used as given) holding the library.
struct Library {
  std::string home;
  std::vector<std::string> videos;
  std::set<std::string> folders;
  std::size_t answer_size = 0;  // of a checked answer: every answer has it (the ids differ only)

  Library(int count, Layout layout) {
    std::string tmpl = (fs::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    home = mkdtemp(tmpl.data());
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    for (int i = 0; i < count; ++i) {
      std::string stem;
      if (layout == Layout::Seasons) {
        const int season = i / kEpisodesPerSeason;
        const std::string folder = home + "/TV/Show " + std::to_string(season / 10) + "/Season " +
                                   std::to_string(season % 10 + 1);
        stem = folder + "/Show - S01E" + std::to_string(i % kEpisodesPerSeason + 10);
      } else if (i % 2 == 0) {
        stem = home + "/Movies/Film " + std::to_string(i) + " (2001)";
      } else {
        stem = home + "/Movies/Film " + std::to_string(i) + " (2001)/Film " + std::to_string(i) + " (2001)";
      }
      const std::string folder = stem.substr(0, stem.rfind('/'));
      if (folders.insert(folder).second) fs::create_directories(folder);
      for (const char* suffix : {".mkv", ".en.srt", "_fr.srt"}) std::ofstream(stem + suffix) << "x";
      videos.push_back(stem + ".mkv");
    }
  }
  ~Library() { fs::remove_all(home); }

  // Marks every folder as changed, so the next preview reads them all afresh.
  void touch_folders() const {
    for (const std::string& folder : folders) utimensat(AT_FDCWD, folder.c_str(), nullptr, 0);
  }
};

const nlohmann::json kSettings = {{"general", nlohmann::json::object()},
                                  {"movies", nlohmann::json::object()},
                                  {"tv", nlohmann::json::object()}};

// The arguments as the bridge hands them to the command (made outside the timing).
nlohmann::json preview_arguments(const Library& library) {
  return {{"request", {{"library_id", "2"}, {"scope", library.videos}, {"settings", kSettings}, {"server_id", "srv"}}}};
}

kestrova::CommandAnswer call_preview(nlohmann::json arguments) {
  std::promise<kestrova::CommandAnswer> promise;
  auto answered = promise.get_future();
  kestrova::CommandCall call;
  call.name = "preview_video_renames";
  call.arguments = std::move(arguments);
  call.answer = [&promise](kestrova::CommandAnswer a) { promise.set_value(std::move(a)); };
  kestrova::dispatch_command(std::move(call));
  return answered.get();
}

// One untimed preview read through whole: a video operation per video, two subtitle operations
// each, no video missing. Later answers must be of its size (only the ids differ).
bool first_answer_checked(benchmark::State& state, Library& library) {
  auto answer = call_preview(preview_arguments(library));
  auto read = kestrova::parse_json_document(answer.ok ? answer.body : "");
  if (read && (*read)["subtitle_operations"].size() == 2 * library.videos.size() &&
      (*read)["video_operations"].size() == library.videos.size() && (*read)["missing_files"].empty()) {
    library.answer_size = answer.body.size();
    return true;
  }
  state.SkipWithError("unexpected preview");
  return false;
}

bool preview_once(benchmark::State& state, const Library& library, nlohmann::json arguments) {
  auto answer = call_preview(std::move(arguments));
  if (!answer.ok || answer.body.size() != library.answer_size) {
    state.SkipWithError("unexpected preview");
    return false;
  }
  return true;
}

// Every folder read afresh.
void BM_PreviewVideoRenames(benchmark::State& state, Layout layout) {
  Library library(static_cast<int>(state.range(0)), layout);
  if (!first_answer_checked(state, library)) return;
  for (auto _ : state) {
    state.PauseTiming();
    library.touch_folders();
    nlohmann::json arguments = preview_arguments(library);
    state.ResumeTiming();
    if (!preview_once(state, library, std::move(arguments))) break;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["folders"] = static_cast<double>(library.folders.size());
}
BENCHMARK_CAPTURE(BM_PreviewVideoRenames, seasons, Layout::Seasons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewVideoRenames, loose_films, Layout::LooseFilms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same request again over folders that have not changed since the last one.
void BM_PreviewVideoRenamesAgain(benchmark::State& state, Layout layout) {
  Library library(static_cast<int>(state.range(0)), layout);
  // The folders' times must lie before the clock the first listing reads for them to be kept.
  timespec pause{0, 20'000'000};
  nanosleep(&pause, nullptr);
  if (!first_answer_checked(state, library)) return;
  for (auto _ : state) {
    state.PauseTiming();
    nlohmann::json arguments = preview_arguments(library);
    state.ResumeTiming();
    if (!preview_once(state, library, std::move(arguments))) break;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_PreviewVideoRenamesAgain, seasons, Layout::Seasons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewVideoRenamesAgain, loose_films, Layout::LooseFilms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: each folder listed once and every entry's type looked up.
void BM_PreviewVideoRenamesFloor(benchmark::State& state, Layout layout) {
  Library library(static_cast<int>(state.range(0)), layout);
  for (auto _ : state) {
    std::size_t entries = 0;
    for (const std::string& folder : library.folders) {
      DIR* dir = opendir(folder.c_str());
      while (const dirent* e = readdir(dir)) {
        struct stat st{};
        const std::string path = folder + "/" + e->d_name;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++entries;
      }
      closedir(dir);
    }
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_PreviewVideoRenamesFloor, seasons, Layout::Seasons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewVideoRenamesFloor, loose_films, Layout::LooseFilms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The heap as the application's start sets it: large blocks get pages of their own.
  kestrova::sys::limit_heap_retention();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
