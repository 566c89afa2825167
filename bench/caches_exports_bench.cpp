// Speed of the show-mapping caches and the diagnostic exports, each beside its floor: the same
// bytes read and parsed by nlohmann-json alone, or written with the bare system calls.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/siphash.h"
#include "diagnostics/diagnostic_exports.h"
#include "path_map/show_mapping_cache.h"
#include "platform/folders.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// A temporary home for one benchmark: HOME points at it and the XDG variables are cleared, so
// platform folders resolve under it. The destructor removes the tree but leaves HOME unchanged, so
// every benchmark makes its own.
struct ScratchHome {
  std::string path;
  ScratchHome() {
    std::string tmpl = (fs::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    setenv("HOME", path.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  ~ScratchHome() { fs::remove_all(path); }
};

// A cache of a large TV library: 2,000 shows with every field filled.
kestrova::ShowMappingCache large_cache() {
  kestrova::ShowMappingCache cache;
  cache.lastUpdated = 1765102272000;
  cache.mappingsChecksum = "7af22a15afac610c";
  for (int i = 0; i < 2000; ++i) {
    kestrova::ShowMappingData show;
    // Two of every three shows are mapped; indices 0, 3, 6 and so on are not.
    show.isMapped = i % 3 != 0;
    show.location = "/data/media/TV/Show " + std::to_string(i) + "/Season 01/Show " + std::to_string(i) + " S01E01.mkv";
    show.lastChecked = 1765102272000 + i;
    show.posterUrl = "/library/metadata/" + std::to_string(i) + "/thumb/1765102272";
    // Years cycle through 1990 to 2019, and studios through 50 names.
    show.year = 1990 + i % 30;
    show.genre = "Drama";
    show.studio = "Studio " + std::to_string(i % 50);
    show.creators = std::vector<std::string>{"Creator A", "Creator B"};
    show.yearsRunning = "2001–2004";
    // Keys run from "10000" to "11999", all distinct, so each emplace inserts and the cache holds
    // 2,000 shows.
    cache.shows.emplace(std::to_string(10000 + i), std::move(show));
  }
  return cache;
}

// Reads the whole file through its stream buffer; a file that cannot be opened gives an empty
// string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The cache is saved once before the loop, so each iteration times a load from disk: the read, the
// parse and the building of the cache.
void BM_LoadShowMappingCache(benchmark::State& state) {
  ScratchHome home;
  (void)kestrova::save_show_mapping_cache("abc", "1", large_cache());
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::load_show_mapping_cache("abc", "1"));
}
BENCHMARK(BM_LoadShowMappingCache)->Unit(benchmark::kMillisecond);

// Floor: the same file read and parsed into a generic value by nlohmann-json.
void BM_LoadFloorNlohmannParse(benchmark::State& state) {
  ScratchHome home;
  (void)kestrova::save_show_mapping_cache("abc", "1", large_cache());
  // The floor parses the very file the save just wrote, so both benchmarks read identical bytes.
  const std::string path = *kestrova::show_mapping_cache_path("abc", "1");
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(read_all(path)));
}
BENCHMARK(BM_LoadFloorNlohmannParse)->Unit(benchmark::kMillisecond);

void BM_SaveShowMappingCache(benchmark::State& state) {
  ScratchHome home;
  const auto cache = large_cache();
  for (auto _ : state) {
    // Every iteration overwrites the same cache file; a failed save stops the benchmark with its
    // error text.
    auto r = kestrova::save_show_mapping_cache("abc", "1", cache);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_SaveShowMappingCache)->Unit(benchmark::kMillisecond);

// Floor: the same bytes written with the calls a whole-file replacement needs (temporary file,
// write, fsync, rename).
void BM_SaveFloorSystemCalls(benchmark::State& state) {
  ScratchHome home;
  (void)kestrova::save_show_mapping_cache("abc", "1", large_cache());
  const std::string path = *kestrova::show_mapping_cache_path("abc", "1");
  // The bytes come from a real save, so the floor writes exactly as many bytes as the cache save
  // does.
  const std::string bytes = read_all(path);
  // The temporary file sits beside the target, so the rename stays within one folder and replaces
  // the file whole.
  const std::string temp = path + ".tmp";
  for (auto _ : state) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
  }
}
BENCHMARK(BM_SaveFloorSystemCalls)->Unit(benchmark::kMillisecond);

// Sixteen mappings, all on server "abc", each with a distinct pair of folders.
void BM_MappingsChecksum(benchmark::State& state) {
  std::vector<kestrova::PathMappingDto> mappings;
  for (int i = 0; i < 16; ++i) {
    mappings.push_back({"abc", "/data/media/folder" + std::to_string(i), "/mnt/media/folder" + std::to_string(i), {}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::mappings_checksum("abc", mappings));
}
BENCHMARK(BM_MappingsChecksum);

// Floor of the hash: the same number of bytes through std::hash.
void BM_ChecksumFloorStdHash(benchmark::State& state) {
  std::string bytes;
  // For each mapping: the server id, both folders, three 0xff separators and eight zero bytes,
  // which gives std::hash a byte count near the checksum's input.
  for (int i = 0; i < 16; ++i) bytes += "abc\xff/data/media/folder" + std::to_string(i) + "\xff/mnt/media/folder" + std::to_string(i) + "\xff" + std::string(8, '\0');
  for (auto _ : state) benchmark::DoNotOptimize(std::hash<std::string_view>{}(bytes));
}
BENCHMARK(BM_ChecksumFloorStdHash);

// A logs folder with five rollback logs of 2,000 entries each and a full error log.
void fill_logs_folder() {
  // The logs folder resolves under the current HOME, so this must run after a ScratchHome is
  // created.
  const std::string logs = kestrova::logs_directory();
  fs::create_directories(logs);
  for (int f = 0; f < 5; ++f) {
    Json log = Json::array();
    for (int i = 0; i < 2000; ++i) {
      log.push_back({{"operation_type", "rename"},
                     {"original_path", "/mnt/media/Movies/A" + std::to_string(i) + "/a.mkv"},
                     {"new_path", "/mnt/media/Movies/B" + std::to_string(i) + "/b.mkv"},
                     {"operation_id", "op-" + std::to_string(i)},
                     {"backup_path", nullptr},
                     {"status", "ok"}});
    }
    // Five logs, rollback_ followed by five consecutive numbers, each written as indented JSON.
    std::ofstream(logs + "/rollback_" + std::to_string(1765102272 + f) + ".json") << log.dump(2);
  }
  std::ofstream error_log(logs + "/error.log");
  // 500 identical one-line JSON records in the error log.
  for (int i = 0; i < 500; ++i) {
    error_log << R"({"component":"apply_video_renames","context":{"file":"/m/a.mkv"},"level":"ERROR","message":"Failed on 10.0.0.1","ts":"2025-12-07T10:11:12+00:00"})"
              << "\n";
  }
}

void BM_ExportDiagnosticZip(benchmark::State& state) {
  ScratchHome home;
  fill_logs_folder();
  const std::string target = home.path + "/out/report.zip";
  for (auto _ : state) {
    auto r = kestrova::export_diagnostic_bundle_zip(target);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_ExportDiagnosticZip)->Unit(benchmark::kMillisecond);

// Floor: the same files read, parsed and written back pretty by nlohmann-json into one file,
// without cleaning and without compression.
void BM_ExportFloorParseAndDump(benchmark::State& state) {
  ScratchHome home;
  fill_logs_folder();
  const std::string logs = kestrova::logs_directory();
  const std::string target = home.path + "/floor.json";
  for (auto _ : state) {
    Json all = Json::array();
    // Only .json files are parsed, so error.log is left out of the floor.
    for (const auto& e : fs::directory_iterator(logs)) {
      if (e.path().extension() == ".json") all.push_back(Json::parse(read_all(e.path().string())));
    }
    // The five parsed logs go into one indented array, and the same file is overwritten each
    // iteration.
    std::ofstream(target) << all.dump(2);
  }
}
BENCHMARK(BM_ExportFloorParseAndDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
