/*
 * Probes hosts for a media server's identity answer on one port and gathers the results from
 * worker threads. run_subnet_scan starts up to kMaxScanWorkers threads. Each one pulls the next
 * host from a shared HostQueue, runs probe_host on it and pushes the result to a ResultQueue,
 * while the calling thread pops the results, emits a progress event for each and collects them.
 * probe_host tests a TCP connection first, then calls probe_plex_identity over http and, if
 * needed, over https. pop only ends once the ResultQueue's sender count reaches zero, so each
 * counted sender, started or not, must be marked done exactly once.
 */
#include "discovery/subnet_scan.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/host_text.h"
#include "core/http_client.h"
#include "core/net_sockets.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

// The identity answer is a few hundred bytes; a host that sends more is no media server, and
// 64 probes must not each hold a large body.
constexpr std::size_t kIdentityBodyLimit = 1u << 20;

// Only tab and printable ASCII pass; an empty value passes too.
bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x7E);
  });
}

std::optional<std::string> device_name(const http::Response& response) {
  auto value = response.header("X-Plex-Device-Name");
  // X-Plex-Device-Name wins whenever it is present, even if it then fails the text check.
  // X-Plex-Device is read only when the first header is absent.
  if (!value) value = response.header("X-Plex-Device");
  if (!value || !is_header_text(*value)) return std::nullopt;
  return std::string(*value);
}

// The results of one run, handed from the workers to the coordinating thread.
class ResultQueue {
 public:
  explicit ResultQueue(std::size_t senders) : senders_(senders) {}
  void push(ScanHostResult result) {
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(result));
    ready_.notify_one();
  }
  void sender_done() {
    std::lock_guard lock(mutex_);
    --senders_;
    ready_.notify_one();
  }
  // None once every sender is done and nothing is left.
  std::optional<ScanHostResult> pop() {
    std::unique_lock lock(mutex_);
    // Wakes for a new result or a finished sender. Results still queued are handed out before the
    // end is reported, so none is lost when the last sender finishes.
    ready_.wait(lock, [&] { return !results_.empty() || senders_ == 0; });
    if (results_.empty()) return std::nullopt;
    ScanHostResult result = std::move(results_.front());
    results_.pop_front();
    return result;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ScanHostResult> results_;
  std::size_t senders_;
};

// The hosts still to probe; workers take them in list order.
class HostQueue {
 public:
  explicit HostQueue(const std::vector<std::string>& hosts) : hosts_(hosts) {}
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    if (next_ == hosts_.size()) return std::nullopt;
    return hosts_[next_++];
  }

 private:
  std::mutex mutex_;
  // Holds a reference, so the host vector must outlive the queue and every worker taking from it.
  const std::vector<std::string>& hosts_;
  std::size_t next_ = 0;
};

void scan_worker(HostQueue& hosts, ResultQueue& results, const ProbeSettings& settings) {
  while (auto host = hosts.take()) {
    // A probe that throws loses its host's result, never the worker or the run.
    try {
      results.push(probe_host(*host, settings));
    } catch (...) {
    }
  }
  results.sender_done();
}

}  // namespace

IdentityProbeResult probe_plex_identity(const std::string& base, const ProbeSettings& settings) {
  std::string_view trimmed = base;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  http::Request request;
  request.url = std::string(trimmed) + "/identity";
  request.timeout = settings.timeout;
  request.connect_timeout = settings.timeout;
  request.body_limit = kIdentityBodyLimit;
  request.ca_file = settings.ca_file;
  auto response = http::perform(request);
  if (!response) {
    // Internal failures come from the HTTP client itself; every other failure kind is reported as
    // a failed request.
    const char* prefix = response.error().kind == http::FailureKind::Internal ? "Client build failed: "
                                                                                : "Request failed: ";
    return {std::nullopt, false, prefix + response.error().text};
  }
  if (response->status < 200 || response->status > 299) {
    return {std::nullopt, false, "HTTP " + http::status_text(response->status)};
  }
  IdentityProbeResult result;
  result.name = device_name(*response);
  const std::string& body = response->body;
  // Any one of three signs is enough: either word in the body, or the X-Plex-Protocol header. A
  // 2xx reply without them leaves is_plex false and details empty.
  result.is_plex = body.find("MediaContainer") != std::string::npos ||
                   body.find("machineIdentifier") != std::string::npos ||
                   response->header("X-Plex-Protocol").has_value();
  return result;
}

ScanHostResult probe_host(const std::string& host, const ProbeSettings& settings) {
  ScanHostResult result;
  result.ip = host;
  if (!is_valid_host(host)) {
    result.details = "invalid host";
    return result;
  }
  const std::string host_and_port = url_host(host) + ":" + std::to_string(settings.port);
  result.address = "http://" + host_and_port;
  // A failed connection ends here with reachable false, the http address set and no details.
  if (!tcp_connects(host, settings.port, settings.timeout)) return result;
  result.reachable = true;

  IdentityProbeResult over_http = probe_plex_identity("http://" + host_and_port, settings);
  result.name = over_http.name;
  if (over_http.is_plex) {
    result.is_plex = true;
    return result;
  }
  if (!settings.include_https) {
    result.details = over_http.details;
    return result;
  }
  IdentityProbeResult over_https = probe_plex_identity("https://" + host_and_port, settings);
  if (over_https.is_plex) {
    result.is_plex = true;
    result.address = "https://" + host_and_port;
    // The https name replaces the http one only when https supplies one.
    if (over_https.name) result.name = over_https.name;
    return result;
  }
  // The https failure text is preferred. If the https reply was a 2xx that identified nothing, its
  // details are empty and the http text is kept.
  result.details = over_https.details ? over_https.details : over_http.details;
  return result;
}

Result<std::vector<ScanHostResult>> run_subnet_scan(const std::vector<std::string>& hosts,
                                                    const ProbeSettings& settings, const ScanProgressTarget& target) {
  // An empty list still gets one worker. That worker finds the queue empty and reports done at
  // once, so the run answers an empty list.
  const std::size_t wanted = std::clamp<std::size_t>(hosts.size(), 1, kMaxScanWorkers);
  HostQueue queue(hosts);
  ResultQueue results(wanted);
  std::vector<std::jthread> workers;
  workers.reserve(wanted);
  std::string start_failure;
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      // The lambda captures locals by reference. They stay alive because every started thread is
      // joined before the function returns.
      workers.emplace_back([&] { scan_worker(queue, results, settings); });
    } catch (const std::system_error& e) {
      start_failure = system_error_text(e.code().value());
      break;
    }
  }
  // Workers that could not start never report; the run goes on with those that did.
  for (std::size_t i = workers.size(); i < wanted; ++i) results.sender_done();
  if (workers.empty()) return fail("failed to start scan workers: " + start_failure);

  std::vector<ScanHostResult> answer;
  while (auto result = results.pop()) {
    if (target.app) {
      try {
        target.app->emit_event(kScanProgressEvent,
                               nlohmann::json(json::write_value(ScanProgressEvent{target.run_id, *result})));
      } catch (...) {
        // A failed event leaves the result in the answer.
      }
    }
    answer.push_back(std::move(*result));
  }
  // The join does not block for long: pop returned none only after every worker called
  // sender_done, which is its last step.
  workers.clear();  // joins

  std::stable_sort(answer.begin(), answer.end(),
                   [](const ScanHostResult& a, const ScanHostResult& b) { return a.ip < b.ip; });
  auto last = std::unique(answer.begin(), answer.end(),
                          [](const ScanHostResult& a, const ScanHostResult& b) { return a.ip == b.ip; });
  answer.erase(last, answer.end());
  return answer;
}

}  // namespace kestrova
