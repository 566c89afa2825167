// Reading one section of 20,000 items through fetch_library_content from a loopback server,
// as JSON (about 11.6 MB) and as its XML twin: the whole road (request, parse, the answer's JSON
// text for the page), the parse alone, and, as the floor, Python's json.load of the same body.
// Counters: peak_MB is the resident memory the road added at its highest.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "core/json_text.h"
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
           std::to_string(it.year) + R"(,"thumb":"/library/metadata/)" + it.rating_key +
           R"(/thumb/1590245989","duration":7200000,"addedAt":1377829261,"updatedAt":1590245989,)"
           R"("Media":[{"id":)" + std::to_string(i) +
           R"(,"duration":7200000,"bitrate":8000,"width":1920,"height":1080,"videoCodec":"h264","container":"mkv",)"
           R"("Part":[{"id":)" + std::to_string(i) + R"(,"key":"/library/parts/)" + std::to_string(i) +
           R"(/file.mkv","duration":7200000,"file":")" + it.file + R"(","size":4000000000,"container":"mkv"}]}]})";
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
           std::to_string(it.year) + "\" thumb=\"/library/metadata/" + it.rating_key +
           "/thumb/1590245989\" duration=\"7200000\" addedAt=\"1377829261\" updatedAt=\"1590245989\">\n"
           "<Media id=\"" + std::to_string(i) +
           "\" duration=\"7200000\" bitrate=\"8000\" width=\"1920\" height=\"1080\" videoCodec=\"h264\" container=\"mkv\">\n"
           "<Part id=\"" + std::to_string(i) + "\" key=\"/library/parts/" + std::to_string(i) +
           "/file.mkv\" duration=\"7200000\" file=\"" + escape_xml(it.file) + "\" size=\"4000000000\" container=\"mkv\"/>\n"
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

// Resets the process's resident high-water mark, so each road reports its own peak.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void road(benchmark::State& state, const char* key, const std::string& body) {
  const std::string server = "127.0.0.1:" + std::to_string(loopback().port);
  double peak_mb = 0;
  for (auto _ : state) {
    reset_peak();
    long before = status_kib("VmRSS:");
    auto value = plex::fetch_library_content(server, key, std::nullopt, 0, 20000);
    if (!value) {
      state.SkipWithError(value.error().c_str());
      return;
    }
    std::string text = to_compact_json(*value);
    benchmark::DoNotOptimize(text);
    peak_mb = std::max(peak_mb, (status_kib("VmHWM:") - before) / 1024.0);
  }
  state.counters["peak_MB"] = peak_mb;
  state.counters["body_MB"] = body.size() / 1e6;
}

void BM_Road_Json(benchmark::State& state) { road(state, "1", json_body()); }
void BM_Road_Xml(benchmark::State& state) { road(state, "2", xml_body()); }

void BM_Parse_Json(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_json_document(json_body()));
}
void BM_Parse_Xml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plex::parse_metadata_xml(xml_body()));
}
void BM_AnswerText_Json(benchmark::State& state) {
  auto value = parse_json_document(json_body()).value();
  for (auto _ : state) benchmark::DoNotOptimize(to_compact_json(value));
}

// The floor: Python's json.load of the same body, timed inside Python (start-up excluded).
void BM_Floor_PythonJsonLoad(benchmark::State& state) {
  const std::string path = "/tmp/kestrova_bench_section.json";
  std::ofstream(path, std::ios::binary) << json_body();
  const std::string command = "python3 -c 'import json,time;f=open(\"" + path +
                              "\",\"rb\");t=time.perf_counter();json.load(f);print(time.perf_counter()-t)'";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) {
      if (pipe) pclose(pipe);
      state.SkipWithError("python3 did not run");
      return;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
  std::remove(path.c_str());
}

BENCHMARK(BM_Floor_PythonJsonLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Road_Json)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Parse_Json)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AnswerText_Json)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Road_Xml)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Parse_Xml)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
