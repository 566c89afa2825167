// Speed of the video rename preview over videos that have subtitles beside them, beside its floor:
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
#include <set>
#include <string>

#include "core/json_text.h"
#include "video_rename/preview_video_renames.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEpisodesPerSeason = 20;

enum class Layout { Seasons, LooseFilms };

// A private HOME (no settings file: paths are used as given) holding the library.
struct Library {
  std::string home;
  std::vector<std::string> videos;
  std::set<std::string> folders;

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

bool preview_once(benchmark::State& state, const Library& library) {
  const kestrova::PreviewRenamesRequest request{"2", library.videos, kSettings, "srv"};
  auto result = kestrova::preview_video_renames(request);
  if (!result || result->subtitle_operations.size() != 2 * library.videos.size() || !result->missing_files.empty()) {
    state.SkipWithError("unexpected preview");
    return false;
  }
  benchmark::DoNotOptimize(kestrova::json::write_compact(*result));
  return true;
}

// Every folder read afresh.
void BM_PreviewVideoRenames(benchmark::State& state, Layout layout) {
  Library library(static_cast<int>(state.range(0)), layout);
  for (auto _ : state) {
    state.PauseTiming();
    library.touch_folders();
    state.ResumeTiming();
    if (!preview_once(state, library)) break;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["folders"] = static_cast<double>(library.folders.size());
}
BENCHMARK_CAPTURE(BM_PreviewVideoRenames, seasons, Layout::Seasons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewVideoRenames, loose_films, Layout::LooseFilms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same request again over folders that have not changed since the last one.
void BM_PreviewVideoRenamesAgain(benchmark::State& state, Layout layout) {
  Library library(static_cast<int>(state.range(0)), layout);
  // The folders' times must lie before the clock the first listing reads for them to be kept.
  timespec pause{0, 20'000'000};
  nanosleep(&pause, nullptr);
  if (!preview_once(state, library)) return;
  for (auto _ : state) {
    if (!preview_once(state, library)) break;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_PreviewVideoRenamesAgain, seasons, Layout::Seasons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewVideoRenamesAgain, loose_films, Layout::LooseFilms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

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
BENCHMARK_CAPTURE(BM_PreviewVideoRenamesFloor, seasons, Layout::Seasons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewVideoRenamesFloor, loose_films, Layout::LooseFilms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
