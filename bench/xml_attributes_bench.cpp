// One metadata answer whose Video tag carries N distinct attributes (80,000 and 1,000,000, the
// shape a hostile server can send), read through metadata_xml_json (the XML road of every item answer), beside its floor: an answer
// of the same size made of ordinary Video tags with a dozen attributes each.
//
// Both run one after the other in every iteration, so both see the same load on a shared machine;
// the benchmark reports the medians and wide_over_floor, the ratio of the medians. Reading must
// stay linear in the answer's size, so the ratio stays near 1 however many attributes one tag has.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "plex_api/metadata_xml.h"

namespace {

using namespace kestrova;

std::string wide_tag_answer(int attributes) {
  std::string text = "<MediaContainer size=\"1\"><Video ratingKey=\"1\" title=\"Wide\"";
  for (int i = 0; i < attributes; ++i) text += " a" + std::to_string(i) + "=\"x\"";
  text += "><Media><Part file=\"/data/Wide.mkv\"/></Media></Video></MediaContainer>";
  return text;
}

// Ordinary items until the answer is as long as `size` bytes (give or take one item).
std::string ordinary_answer(std::size_t size) {
  std::string text = "<MediaContainer size=\"0\">";
  for (int i = 0; text.size() < size; ++i) {
    const std::string n = std::to_string(i);
    text += "<Video ratingKey=\"" + n + "\" key=\"/library/metadata/" + n + "\" type=\"movie\" title=\"Movie " + n +
            "\" year=\"1999\" studio=\"Studio\" guid=\"plex://movie/" + n +
            "\" addedAt=\"1600000000\"><Media><Part file=\"/data/Movie " + n + "/Movie " + n +
            ".mkv\"/></Media></Video>";
  }
  return text + "</MediaContainer>";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double seconds_to_read(const std::string& text) {
  auto start = std::chrono::steady_clock::now();
  auto items = plex::metadata_xml_json(text);
  benchmark::DoNotOptimize(items);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WideTagOverFloor(benchmark::State& state) {
  const std::string wide = wide_tag_answer(static_cast<int>(state.range(0)));
  const std::string floor = ordinary_answer(wide.size());
  std::vector<double> floors, wides;
  for (auto _ : state) {
    floors.push_back(seconds_to_read(floor));
    wides.push_back(seconds_to_read(wide));
  }
  state.counters["answer_MB"] = wide.size() / 1e6;
  state.counters["floor_ms"] = median(floors) * 1e3;
  state.counters["wide_ms"] = median(wides) * 1e3;
  state.counters["wide_over_floor"] = median(wides) / median(floors);
}

}  // namespace

BENCHMARK(BM_WideTagOverFloor)->Arg(20'000)->Arg(80'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(7);

BENCHMARK_MAIN();
