// Speed of the local-state work that runs on every failure, every save and every resolved path.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "logging/error_log.h"
#include "path_map/path_mappings.h"
#include "settings/settings.h"

namespace {

using Json = nlohmann::json;

// A private HOME for the benchmarks that write files.
struct ScratchHome {
  std::string path;
  ScratchHome() {
    // mkdtemp replaces the trailing six X characters in place, so the template has to be a
    // writable buffer, which tmpl.data() gives; the returned name is kept in path for the
    // destructor.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    // The 1 makes setenv replace any HOME already set, and unsetting both XDG variables leaves
    // HOME as the only one of these three that is set while the benchmark runs.
    setenv("HOME", path.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  // remove_all deletes the directory and everything written under it during the benchmark.
  ~ScratchHome() { std::filesystem::remove_all(path); }
};

// The message holds one IPv4 address followed by a port, amid path text, so the redactor scans a
// realistic failure line.
void BM_RedactIpAddresses(benchmark::State& state) {
  const std::string message =
      "Failed to rename /data/media/Movies/A (2000)/A.mkv on 192.168.1.20:32400: No such file or directory";
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::redact_ip_addresses(message));
}
BENCHMARK(BM_RedactIpAddresses);

// One scratch home serves the whole loop, so every iteration appends under the same directory
// until the benchmark ends.
void BM_AppendErrorLog(benchmark::State& state) {
  ScratchHome home;
  const Json context = {{"server_id", "abc"}, {"original_path", "/data/media/a.mkv"}};
  for (auto _ : state) kestrova::append_error_log("ERROR", "apply_video_renames", "Failed on 10.0.0.1", context);
}
BENCHMARK(BM_AppendErrorLog);

void BM_MapServerPath(benchmark::State& state) {
  std::vector<kestrova::PathMapping> mappings;
  // Builds state.range(0) mappings for server "abc", with prefixes folder0 up to folder(N-1).
  for (int i = 0; i < state.range(0); ++i) {
    mappings.push_back({"abc", "/data/media/folder" + std::to_string(i), "/mnt/media/folder" + std::to_string(i), {}});
  }
  // The path lies under the last mapping: with Arg(4) it starts /data/media/folder3; with Arg(64)
  // it starts /data/media/folder63, of which /data/media/folder6 is also a plain string prefix.
  const std::string path = "/data/media/folder" + std::to_string(state.range(0) - 1) + "/Show/Season 01/ep.mkv";
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::map_server_path_to_local(path, mappings, "abc"));
}
BENCHMARK(BM_MapServerPath)->Arg(4)->Arg(64);

void BM_SaveSettings(benchmark::State& state) {
  ScratchHome home;
  Json ui = Json::object();
  // 500 fields, each an object of a number and a label, make a sizeable ui section to write.
  for (int i = 0; i < 500; ++i) ui["field" + std::to_string(i)] = {{"value", i}, {"label", "text " + std::to_string(i)}};
  for (auto _ : state) {
    auto r = kestrova::save_settings({{"ui", ui}});
    // A failed save marks the run skipped with the error text.
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_SaveSettings);

void BM_GetSettings(benchmark::State& state) {
  ScratchHome home;
  Json ui = Json::object();
  for (int i = 0; i < 500; ++i) ui["field" + std::to_string(i)] = {{"value", i}, {"label", "text " + std::to_string(i)}};
  (void)kestrova::save_settings({{"ui", ui}});
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::get_settings());
}
BENCHMARK(BM_GetSettings);

}  // namespace

BENCHMARK_MAIN();
