// Reading one section of 20,000 items through fetch_library_content from a loopback server,
// as JSON (about 11.6 MB) and as its XML twin: the whole road (request, parse, the answer's JSON
// text for the page) beside its floor, Python's json.load of the same body timed inside Python.
//
// BM_RoadOverFloor_* run the floor and the road one after the other in every iteration, so both
// see the same load on a shared machine; they report the medians and road_over_floor, the ratio
// of the medians (at most 1 is the goal). The other benchmarks split the road: the parse alone
// and the server reader (parse and answer text). peak_MB is the resident memory one answer added
// at its highest. Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// to interleave the benchmarks too.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json_text.h"
#include "core/server_json.h"
#include "plex_api/library_content.h"
#include "plex_api/metadata_xml.h"

namespace {

using namespace kestrova;

constexpr int kItems = 20'000;

std::string escape_xml(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

struct Item {
  std::string rating_key, title, summary, file, guid, studio;
  int year;
};

Item item(int i) {
  return {std::to_string(100000 + i),
          "Movie number " + std::to_string(i) + " & friends",
          "A summary of the movie number " + std::to_string(i) +
              " that runs for a while: who meets whom, and why.",
          "/data/Movies/Movie number " + std::to_string(i) + " (" + std::to_string(1950 + i % 70) + ")/Movie number " +
              std::to_string(i) + ".mkv",
          "plex://movie/5d776" + std::to_string(1000000 + i),
          "Studio " + std::to_string(i % 50),
          1950 + i % 70};
}

std::string json_section() {
  std::string out = R"({"MediaContainer":{"size":20000,"allowSync":true,"librarySectionID":1,"Metadata":[)";
  for (int i = 0; i < kItems; ++i) {
    Item it = item(i);
    if (i) out += ',';
    out += R"({"ratingKey":")" + it.rating_key + R"(","key":"/library/metadata/)" + it.rating_key +
           R"(","guid":")" + it.guid + R"(","studio":")" + it.studio + R"(","type":"movie","title":")" + it.title +
           R"(","contentRating":"PG-13","summary":")" + it.summary + R"(","rating":7.4,"year":)" +
           std::to_string(it.year) + R"(,"duration":7200000,"addedAt":1377829261,)"
           R"("Media":[{"id":)" + std::to_string(i) +
           R"(,"width":1920,"height":1080,"videoCodec":"h264","container":"mkv",)"
           R"("Part":[{"id":)" + std::to_string(i) + R"(,"file":")" + it.file +
           R"(","size":4000000000,"container":"mkv"}]}]})";
  }
  return out + "]}}";
}

std::string xml_section() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaContainer size=\"20000\" librarySectionID=\"1\">\n";
  for (int i = 0; i < kItems; ++i) {
    Item it = item(i);
    out += "<Video ratingKey=\"" + it.rating_key + "\" key=\"/library/metadata/" + it.rating_key + "\" guid=\"" + it.guid +
           "\" studio=\"" + it.studio + "\" type=\"movie\" title=\"" + escape_xml(it.title) +
           "\" contentRating=\"PG-13\" summary=\"" + escape_xml(it.summary) + "\" rating=\"7.4\" year=\"" +
           std::to_string(it.year) + "\" duration=\"7200000\" addedAt=\"1377829261\">\n"
           "<Media id=\"" + std::to_string(i) +
           "\" width=\"1920\" height=\"1080\" videoCodec=\"h264\" container=\"mkv\">\n"
           "<Part id=\"" + std::to_string(i) + "\" file=\"" + escape_xml(it.file) +
           "\" size=\"4000000000\" container=\"mkv\"/>\n"
           "</Media>\n<Genre tag=\"Drama\"/>\n</Video>\n";
  }
  return out + "</MediaContainer>\n";
}

const std::string& json_body() {
  static const std::string body = json_section();
  return body;
}
const std::string& xml_body() {
  static const std::string body = xml_section();
  return body;
}

// One loopback server for the whole run: "/library/sections/1/…" answers JSON, "…/2/…" XML.
// A few lines of sockets: one request per connection, answered whole, then closed.
struct Server {
  int fd = -1;
  int port = 0;
  std::thread thread;
  Server() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 16);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
  }
  void serve() {
    while (true) {
      int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      bool json = request.find("/library/sections/1/") != std::string::npos;
      const std::string& body = json ? json_body() : xml_body();
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(json ? "application/json" : "text/xml") +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      for (std::size_t sent = 0; sent < answer.size();) {
        ssize_t put = ::write(client, answer.data() + sent, answer.size() - sent);
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
      }
      ::close(client);
    }
  }
  ~Server() {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    thread.join();
  }
};

Server& loopback() {
  static Server server;
  return server;
}

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

// Hands freed memory back and resets the resident high-water mark, so each answer reports its own
// peak and not what an earlier one left resident.
long reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmRSS:");
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One answer of the whole road: the request, the parse and the answer text the page gets.
// Returns the seconds taken, or a negative number (with the error skipped) when it failed.
double one_answer(benchmark::State& state, const char* key, double& peak_mb) {
  const std::string server = "127.0.0.1:" + std::to_string(loopback().port);
  const long before = reset_peak();
  const auto start = std::chrono::steady_clock::now();
  auto answer = plex::fetch_library_content(server, key, std::nullopt, 0, kItems);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!answer) {
    state.SkipWithError(answer.error().c_str());
    return -1;
  }
  benchmark::DoNotOptimize(answer->text.data());
  peak_mb = std::max(peak_mb, (status_kib("VmHWM:") - before) / 1024.0);
  return seconds;
}

std::string floor_path;  // the body as a file for Python, written once, removed at the end

const std::string& floor_file() {
  if (floor_path.empty()) {
    floor_path = "/tmp/kestrova_bench_section_" + std::to_string(::getpid()) + ".json";
    std::ofstream(floor_path, std::ios::binary) << json_body();
  }
  return floor_path;
}

// The floor: Python's json.load of the same body, timed inside Python (start-up excluded).
double python_json_load() {
  const std::string command = "python3 -c 'import json,time;f=open(\"" + floor_file() +
                              "\",\"rb\");t=time.perf_counter();json.load(f);print(time.perf_counter()-t)'";
  FILE* pipe = popen(command.c_str(), "r");
  double seconds = -1;
  if (!pipe) return -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  pclose(pipe);
  return seconds;
}

// Floor and road in turn, every iteration; the road's time is what the benchmark reports.
void road_over_floor(benchmark::State& state, const char* key, const std::string& body) {
  std::vector<double> floors, roads;
  double peak_mb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double floor = python_json_load();
    state.ResumeTiming();
    if (floor < 0) {
      state.SkipWithError("python3 did not run");
      return;
    }
    const double road = one_answer(state, key, peak_mb);
    if (road < 0) return;
    floors.push_back(floor);
    roads.push_back(road);
  }
  state.counters["floor_ms"] = median(floors) * 1e3;
  state.counters["road_ms"] = median(roads) * 1e3;
  state.counters["road_over_floor"] = median(roads) / median(floors);
  state.counters["peak_MB"] = peak_mb;
  state.counters["body_MB"] = body.size() / 1e6;
}

void BM_RoadOverFloor_Json(benchmark::State& state) { road_over_floor(state, "1", json_body()); }
void BM_RoadOverFloor_Xml(benchmark::State& state) { road_over_floor(state, "2", xml_body()); }

// The XML twin beside the JSON road, every iteration one of each: the XML road writes its answer
// straight from the reader's events, as the JSON road does from simdjson's.
void BM_RoadXmlOverJson(benchmark::State& state) {
  std::vector<double> ratios, xml_roads, json_roads;
  double peak_mb = 0;
  for (auto _ : state) {
    const double json_road = one_answer(state, "1", peak_mb);
    if (json_road < 0) return;
    const double xml_road = one_answer(state, "2", peak_mb);
    if (xml_road < 0) return;
    json_roads.push_back(json_road);
    xml_roads.push_back(xml_road);
    ratios.push_back(xml_road / json_road);
  }
  state.counters["json_ms"] = median(json_roads) * 1e3;
  state.counters["xml_ms"] = median(xml_roads) * 1e3;
  state.counters["xml_over_json"] = median(ratios);
}

// The floor alone, as the benchmark's own time.
void BM_Floor_PythonJsonLoad(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = python_json_load();
    if (seconds < 0) {
      state.SkipWithError("python3 did not run");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

// The road alone.
void road(benchmark::State& state, const char* key) {
  double peak_mb = 0;
  for (auto _ : state) {
    if (one_answer(state, key, peak_mb) < 0) return;
  }
  state.counters["peak_MB"] = peak_mb;
}
void BM_Road_Json(benchmark::State& state) { road(state, "1"); }
void BM_Road_Xml(benchmark::State& state) { road(state, "2"); }

// Its pieces: simdjson's parse alone, the server reader (parse and answer text), and, for
// comparison, the strict reader's parse that the road used before.
void BM_Parse_Simdjson(benchmark::State& state) {
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(json_body()).get(root) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson refused the body");
      return;
    }
    benchmark::DoNotOptimize(root);
  }
}
void BM_ServerJson_ParseAndWrite(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_server_json(json_body()));
}
void BM_StrictParse_Json(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_json_document(json_body()));
}
void BM_Parse_Xml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plex::metadata_xml_json(xml_body()));
}

BENCHMARK(BM_RoadOverFloor_Json)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_RoadOverFloor_Xml)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_RoadXmlOverJson)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Floor_PythonJsonLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Road_Json)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Parse_Simdjson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ServerJson_ParseAndWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrictParse_Json)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Road_Xml)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Parse_Xml)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!floor_path.empty()) std::remove(floor_path.c_str());
  return 0;
}
