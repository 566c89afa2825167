// Speed of the video rename preview over a scope of episodes that have subtitles beside them,
// beside its floor: the bare system calls that reading the same folders needs (each video's
// folder listed and each entry's type looked up).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "video_rename/preview_video_renames.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEpisodesPerSeason = 20;

// A private HOME (no settings file: paths are used as given) holding the library.
struct Library {
  std::string home;
  std::vector<std::string> videos;
  explicit Library(int episodes) {
    std::string tmpl = (fs::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    home = mkdtemp(tmpl.data());
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    for (int i = 0; i < episodes; ++i) {
      const int season = i / kEpisodesPerSeason;
      const std::string folder = home + "/TV/Show " + std::to_string(season / 10) + "/Season " +
                                 std::to_string(season % 10 + 1);
      if (i % kEpisodesPerSeason == 0) fs::create_directories(folder);
      const std::string stem = folder + "/Show - S01E" + std::to_string(i % kEpisodesPerSeason + 10);
      for (const char* suffix : {".mkv", ".en.srt", "_fr.srt"}) std::ofstream(stem + suffix) << "x";
      videos.push_back(stem + ".mkv");
    }
  }
  ~Library() { fs::remove_all(home); }
};

const nlohmann::json kSettings = {{"general", nlohmann::json::object()},
                                  {"movies", nlohmann::json::object()},
                                  {"tv", nlohmann::json::object()}};

void BM_PreviewVideoRenames(benchmark::State& state) {
  Library library(static_cast<int>(state.range(0)));
  const kestrova::PreviewRenamesRequest request{"2", library.videos, kSettings, "srv"};
  for (auto _ : state) {
    auto result = kestrova::preview_video_renames(request);
    if (!result || result->subtitle_operations.size() != 2 * library.videos.size()) {
      state.SkipWithError("unexpected preview");
      break;
    }
    benchmark::DoNotOptimize(kestrova::json::write_compact(*result));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreviewVideoRenames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Floor: for each video, its folder listed and every entry's type looked up.
void BM_PreviewVideoRenamesFloor(benchmark::State& state) {
  Library library(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t entries = 0;
    for (const std::string& video : library.videos) {
      const std::string folder = video.substr(0, video.rfind('/'));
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
BENCHMARK(BM_PreviewVideoRenamesFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
