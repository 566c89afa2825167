// A scan of a whole /24 where nothing answers, beside its floor: the same 254 connection attempts
// made by 64 plain threads with the bare system calls. Runs only inside a private network
// namespace of its own (no link but lo), entered before anything else.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "discovery/subnet_scan.h"
#include "netns/private_network.h"

namespace {

constexpr int kTimeoutMs = 250;

std::vector<std::string> silent_block() {
  std::vector<std::string> hosts;
  for (int k = 1; k <= 254; ++k) hosts.push_back("10.77.6." + std::to_string(k));
  return hosts;
}

long thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) return std::stol(line.substr(8));
  }
  return 0;
}

// Samples the process's thread count while it lives and keeps the highest.
class PeakThreads {
 public:
  PeakThreads() : sampler_([this] {
      while (!stop_) {
        long now = thread_count();
        if (now > peak_) peak_ = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }) {}
  ~PeakThreads() {
    stop_ = true;
    sampler_.join();
  }
  long peak() const { return peak_ - 1; }  // without the sampler itself

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread sampler_;
};

void BM_ScanSilentBlock(benchmark::State& state) {
  const auto hosts = silent_block();
  kestrova::ProbeSettings settings{std::chrono::milliseconds(kTimeoutMs), 32400, true, {}};
  long peak = 0;
  for (auto _ : state) {
    PeakThreads sampler;
    auto results = kestrova::run_subnet_scan(hosts, settings, kestrova::ScanProgressTarget{});
    if (!results || results->size() != hosts.size()) state.SkipWithError("scan did not probe every host");
    peak = std::max(peak, sampler.peak());
  }
  state.counters["peak_threads"] = static_cast<double>(peak);
  state.counters["floor_ms"] = (hosts.size() + 63) / 64 * kTimeoutMs;
}
BENCHMARK(BM_ScanSilentBlock)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: 64 threads, each taking the next host and waiting out one non-blocking connect.
void BM_BareConnectsSilentBlock(benchmark::State& state) {
  const auto hosts = silent_block();
  for (auto _ : state) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 64; ++t) {
      threads.emplace_back([&] {
        for (std::size_t i; (i = next++) < hosts.size();) {
          int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
          sockaddr_in to{};
          to.sin_family = AF_INET;
          to.sin_port = htons(32400);
          inet_pton(AF_INET, hosts[i].c_str(), &to.sin_addr);
          if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            pollfd watch{fd, POLLOUT, 0};
            poll(&watch, 1, kTimeoutMs);
          }
          close(fd);
        }
      });
    }
    for (auto& t : threads) t.join();
  }
}
BENCHMARK(BM_BareConnectsSilentBlock)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string failure = kestrova::testing::enter_private_network();
  if (!failure.empty()) {
    std::fprintf(stderr, "subnet_scan_bench: %s; it never runs outside a private network\n", failure.c_str());
    return 1;
  }
  // 10.77.6.0/24 leaves through lo and nobody answers: every connection attempt waits its time-out.
  if (kestrova::testing::network_links() != std::vector<std::string>{"lo"} ||
      !kestrova::testing::run_ip({"route", "add", "10.77.6.0/24", "dev", "lo"})) {
    std::fprintf(stderr, "subnet_scan_bench: cannot route the silent block through lo\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
