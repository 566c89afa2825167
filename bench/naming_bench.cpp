// Speed of the naming commands the page calls for every movie it proposes, each beside its floor:
// the same JSON read and written by nlohmann-json alone, which every command pays.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "naming/movie_destination.h"
#include "naming/sanitize_filename.h"

namespace {

using Json = nlohmann::json;
constexpr int kItems = 10000;

std::string movie_request_text() {
  Json items = Json::array();
  for (int i = 0; i < kItems; ++i) {
    const std::string n = std::to_string(i);
    const std::string folder = i % 3 == 0 ? "" : "Crime\\Movie " + n + "\\";
    items.push_back({{"rating_key", n},
                     {"original_path", "D:\\Media\\Movies\\" + folder + "movie." + n + ".mkv"},
                     {"base_name", "Movie " + n + " (1995).mkv"},
                     {"title", "Movie: " + n},
                     {"year", 1995}});
  }
  return Json{{"request", {{"settings", {{"movies", {{"ownFolderPerMovie", true}}}}},
                           {"library_roots", {"D:\\Media\\Movies\\", "E:\\Films"}},
                           {"items", items}}}}
      .dump();
}

// One call as the page makes it: the argument text parsed, the command run, the answer written.
std::string call(const std::string& name, const std::string& arguments_text) {
  std::string body;
  kestrova::dispatch_command(kestrova::CommandCall{
      .name = name, .arguments = Json::parse(arguments_text), .answer = [&](kestrova::CommandAnswer a) {
        body = std::move(a.body);
      }, .app = {}});
  return body;
}

void BM_ComputeMovieDestinations(benchmark::State& state) {
  const std::string text = movie_request_text();
  for (auto _ : state) benchmark::DoNotOptimize(call("compute_movie_destinations", text));
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ComputeMovieDestinations)->Unit(benchmark::kMillisecond);

// Floor: the request parsed and an answer of the same shape written, with no work between.
void BM_ComputeMovieDestinationsFloor(benchmark::State& state) {
  const std::string text = movie_request_text();
  for (auto _ : state) {
    Json request = Json::parse(text);
    Json answer = Json::array();
    for (const auto& item : request["request"]["items"]) {
      answer.push_back({{"rating_key", item["rating_key"]}, {"proposed", item["base_name"]}});
    }
    benchmark::DoNotOptimize(answer.dump());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ComputeMovieDestinationsFloor)->Unit(benchmark::kMillisecond);

std::vector<std::string> sanitize_calls() {
  std::vector<std::string> calls;
  for (int i = 0; i < kItems; ++i) {
    calls.push_back(Json{{"filename", "AC/DC Rock < Pop > Jazz* " + std::to_string(i) + "... "},
                         {"settings", {{"separators", "-"}, {"quotes", "'"}, {"wildcards", "-"},
                                       {"brackets", "()"}, {"general", "-"}}}}
                        .dump());
  }
  return calls;
}

void BM_SanitizeFilenameCmd(benchmark::State& state) {
  const auto calls = sanitize_calls();
  for (auto _ : state) {
    for (const auto& c : calls) benchmark::DoNotOptimize(call("sanitize_filename_cmd", c));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SanitizeFilenameCmd)->Unit(benchmark::kMillisecond);

// Floor: each call's arguments parsed and the name written back as the answer.
void BM_SanitizeFilenameCmdFloor(benchmark::State& state) {
  const auto calls = sanitize_calls();
  for (auto _ : state) {
    for (const auto& c : calls) benchmark::DoNotOptimize(Json(Json::parse(c)["filename"]).dump());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SanitizeFilenameCmdFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
