// One metadata answer whose Video tag carries N distinct attributes (80,000 and 1,000,000, the
// shape a hostile server can send), read through metadata_xml_json (the XML road of every item
// answer), beside its floor: an answer of the same size made of ordinary Video tags with a dozen
// attributes each.
//
// Both run one after the other in every iteration, so both see the same load on a shared machine;
// the benchmark reports the medians and wide_over_floor, the ratio of the medians. A tag's names
// are sorted once to find repeats, so the wide tag costs n log n in its attributes: the ratio
// grows slowly with N (about 2 at 80,000, about 9 at 1,000,000), never with the square.
//
// Beside it, the names a hostile server would choose: one Video tag of N attributes whose names
// were picked so that an unseeded hash (the standard library's std::hash, the same in every run)
// places them all in one small corner of a table sized for N, against the same tag with ordinary
// names. crafted_over_ordinary is the ratio of the medians; whatever the names, it stays near 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "plex_api/metadata_xml.h"
#include "support/crafted_names.h"

namespace {

using namespace kestrova;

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

// The same tag shape with ordinary names of the same lengths and the same kind of order: "o" and
// the base-36 digits of 0, 1, 2, … written as the crafted ones are, padded with "_".
std::vector<std::string> ordinary_names(const std::vector<std::string>& like) {
  std::vector<std::string> names;
  names.reserve(like.size());
  for (std::size_t i = 0; i < like.size(); ++i) {
    std::string name = "o";
    for (std::size_t v = i;; v /= 36) {
      name += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
      if (v < 36) break;
    }
    name.resize(std::max(name.size(), like[i].size()), '_');  // "_" keeps them distinct
    names.push_back(std::move(name));
  }
  return names;
}

std::string tag_answer(const std::vector<std::string>& names) {
  std::string text = "<MediaContainer size=\"1\"><Video ratingKey=\"1\" title=\"Wide\"";
  for (const std::string& name : names) text += " " + name + "=\"x\"";
  text += "><Media><Part file=\"/data/Wide.mkv\"/></Media></Video></MediaContainer>";
  return text;
}

std::string wide_tag_answer(int attributes) {
  std::vector<std::string> names;
  for (int i = 0; i < attributes; ++i) names.push_back("a" + std::to_string(i));
  return tag_answer(names);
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

// Reads `base` and then `other` once per iteration, so both see the same load, and sets the
// counters "<base_name>_ms", "<other_name>_ms" (the medians) and "<other_name>_over_<base_name>".
void compare_reads(benchmark::State& state, const std::string& base_name, const std::string& base,
                   const std::string& other_name, const std::string& other) {
  std::vector<double> bases, others;
  for (auto _ : state) {
    bases.push_back(seconds_to_read(base));
    others.push_back(seconds_to_read(other));
  }
  state.counters["answer_MB"] = other.size() / 1e6;
  state.counters[base_name + "_ms"] = median(bases) * 1e3;
  state.counters[other_name + "_ms"] = median(others) * 1e3;
  state.counters[other_name + "_over_" + base_name] = median(others) / median(bases);
}

void BM_WideTagOverFloor(benchmark::State& state) {
  const std::string wide = wide_tag_answer(static_cast<int>(state.range(0)));
  compare_reads(state, "floor", ordinary_answer(wide.size()), "wide", wide);
}

void BM_CraftedNamesOverOrdinary(benchmark::State& state) {
  const auto crafted_list = testing::names_crowding_one_corner(static_cast<std::size_t>(state.range(0)));
  const std::string ordinary = tag_answer(ordinary_names(crafted_list));
  // One untimed read of the ordinary tag first: the heap's first growth to this size is no part
  // of either figure.
  seconds_to_read(ordinary);
  compare_reads(state, "ordinary", ordinary, "crafted", tag_answer(crafted_list));
}

}  // namespace

BENCHMARK(BM_CraftedNamesOverOrdinary)->Arg(60'000)->Arg(120'000)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_WideTagOverFloor)->Arg(20'000)->Arg(80'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(7);

BENCHMARK_MAIN();
