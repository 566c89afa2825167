// The media-server client on a large section (20,000 shows, about 12 MB of JSON): the HTTP
// client fetching it from a loopback server beside a bare socket doing the same exchange, and
// the show listing reading it beside nlohmann-json's parse of the same text.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/http_client.h"
#include "plex_api/show_listing.h"
#include "support/raw_http_server.h"

using namespace kestrova;

namespace {

// The lambda runs once, on the first call, and the text lives for the whole program, so the
// server's body and every byte count below refer to the same string.
const std::string& section_json() {
  static const std::string text = [] {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 20000; ++i) {
      // Each show carries a 400-character summary, which accounts for most of the size; year
      // cycles through 1990 to 2019 as 1990 + i % 30.
      items.push_back({{"ratingKey", std::to_string(i)},
                       {"key", "/library/metadata/" + std::to_string(i) + "/children"},
                       {"title", "Show number " + std::to_string(i)},
                       {"summary", std::string(400, 's')},
                       {"thumb", "/library/metadata/" + std::to_string(i) + "/thumb/1700000000"},
                       {"year", 1990 + i % 30},
                       {"type", "show"}});
    }
    // dump() with no indent writes compact JSON, with no whitespace between tokens.
    return nlohmann::json{{"MediaContainer", {{"size", 20000}, {"Metadata", items}}}}.dump();
  }();
  return text;
}

testing::RawHttpServer& server() {
  // Created on first use, after section_json() has built the text; the server answers with status
  // 200, the whole section as body and a JSON content type.
  static testing::RawHttpServer s({testing::http_answer(200, section_json(), {{"Content-Type", "application/json"}})});
  return s;
}

void BM_HttpClientFetch(benchmark::State& state) {
  http::Request request;
  request.url = server().url("/library/sections/2/all");
  // Connection: close matches the bare socket's request, so both exchanges end when the server
  // closes.
  request.headers = {{"Accept", "application/json"}, {"Connection", "close"}};
  for (auto _ : state) {
    auto answer = http::perform(request);
    // A failed request marks the run skipped with the error's text.
    if (!answer) state.SkipWithError(answer.error().text.c_str());
    benchmark::DoNotOptimize(answer);
  }
  // Counts only the body's size per iteration, not the status line or headers, so throughput is
  // comparable with the other benchmarks here.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(section_json().size()));
}

// Floor: connect, write the request, read until the server closes.
void BM_BareSocketFetch(benchmark::State& state) {
  // Same path and headers as the HTTP client's request; Host is taken from the server's own
  // address.
  const std::string request = "GET /library/sections/2/all HTTP/1.1\r\nHost: " + server().address() +
                              "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
  // A 64 KiB read buffer, allocated once and reused across iterations.
  std::string buffer(1 << 16, '\0');
  for (auto _ : state) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server().port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    (void)!write(fd, request.data(), request.size());
    std::string answer;
    // read returns 0 once the server closes, ending the loop; answer keeps the status line and
    // headers as well as the body.
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) answer.append(buffer.data(), got);
    close(fd);
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(section_json().size()));
}

void BM_ReadShowListing(benchmark::State& state) {
  // Reads the same text the server sends, so its time sits directly beside the plain parse below.
  for (auto _ : state) benchmark::DoNotOptimize(plex::read_show_listing(section_json()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(section_json().size()));
}

// Floor: the same text parsed by nlohmann-json alone.
void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(section_json()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(section_json().size()));
}

}  // namespace

BENCHMARK(BM_HttpClientFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSocketFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShowListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
