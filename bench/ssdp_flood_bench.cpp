// A discovery while a flood of SSDP replies with distinct locations arrives for the whole wait,
// beside its floor: the same discovery with nothing answering (the fixed 1.1 s wait). Reports the
// records kept, the answer's size, the replies sent and the resident memory one discovery added,
// and flood_over_floor, the ratio of the median times. Runs only inside a private network
// namespace of its own (no link but lo), entered before anything else.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/record_reader.h"
#include "discovery/plex_discover.h"
#include "discovery/discovery_records.h"
#include "netns/private_network.h"
#include "netns/ssdp_responder.h"

namespace {

using namespace kestrova;

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// Joins the SSDP group on lo; after the first search it answers with replies of distinct
// locations, as fast as the socket takes them, until it is stopped.
class Flooder {
 public:
  Flooder() {
    fd_ = kestrova::testing::open_ssdp_listener();
    ok_ = fd_ >= 0;
    thread_ = std::thread([this] { serve(); });
  }
  ~Flooder() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  bool ok() const { return ok_; }
  long sent() const { return sent_; }

 private:
  void serve() {
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    while (!stop_) {
      pollfd watch{fd_, POLLIN, 0};
      if (::poll(&watch, 1, 20) <= 0) continue;
      if (::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) > 0) break;
    }
    for (long i = 0; !stop_; ++i) {
      const std::string reply = "HTTP/1.1 200 OK\r\nLOCATION: http://10." + std::to_string((i >> 16) & 255) + "." +
                                std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255) +
                                ":32400/\r\nX-Plex-Name: Flood " + std::to_string(i) +
                                "\r\nST: urn:plex-media-server:device:1\r\n\r\n";
      if (::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length) > 0) ++sent_;
    }
  }

  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_FloodOverFloor(benchmark::State& state) {
  std::vector<double> floors, floods;
  std::size_t records = 0, answer_bytes = 0;
  long sent = 0, added_kib = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto quiet = plex_discover(std::nullopt);
    floors.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!quiet.empty()) state.SkipWithError("something answered the quiet discovery");

    Flooder flooder;
    if (!flooder.ok()) {
      state.SkipWithError("cannot join the SSDP group on lo");
      break;
    }
    malloc_trim(0);
    const long before = resident_kib();
    start = std::chrono::steady_clock::now();
    auto flooded = plex_discover(std::nullopt);
    const std::string answer = json::write_value(flooded).dump();
    floods.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    added_kib = std::max(added_kib, resident_kib() - before);
    records = flooded.size();
    answer_bytes = answer.size();
    sent = flooder.sent();
  }
  state.counters["floor_ms"] = median(floors) * 1e3;
  state.counters["flood_ms"] = median(floods) * 1e3;
  state.counters["flood_over_floor"] = median(floods) / median(floors);
  state.counters["replies_sent"] = static_cast<double>(sent);
  state.counters["records"] = static_cast<double>(records);
  state.counters["answer_kB"] = answer_bytes / 1e3;
  state.counters["added_MB"] = added_kib / 1024.0;
}
BENCHMARK(BM_FloodOverFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string failure = kestrova::testing::enter_private_network();
  if (!failure.empty() || kestrova::testing::network_links() != std::vector<std::string>{"lo"}) {
    std::fprintf(stderr, "ssdp_flood_bench: %s; it never runs outside a private network\n", failure.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
