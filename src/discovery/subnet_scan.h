#pragma once
// The subnet scan: every listed host probed on one port by up to 64 threads, each result sent to
// the page as a "scan_progress" event as it comes, all results answered sorted by host text.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "discovery/discovery_records.h"
#include "platform/app_handle.h"

namespace kestrova {

inline constexpr std::size_t kMaxScanWorkers = 64;
inline constexpr const char* kScanProgressEvent = "scan_progress";

// Where a run's events go: the application and the page's run id (null in events when absent).
struct ScanProgressTarget {
  AppHandle app;
  std::optional<std::string> run_id;
};

struct ProbeSettings {
  std::chrono::milliseconds timeout{250};
  std::uint16_t port = 32400;
  bool include_https = true;
  // Tests only: one more trusted certificate authority for the https probe.
  std::string ca_file;
};

struct IdentityProbeResult {
  std::optional<std::string> name;
  bool is_plex = false;
  std::optional<std::string> details;
};

// GET base + "/identity" (trailing "/" of the base dropped), no headers of our own, no token.
IdentityProbeResult probe_plex_identity(const std::string& base, const ProbeSettings& settings);

// Connection test on the port, then the identity probe over http and, when that does not
// identify a server and https is asked for, over https. A host text that is no IP literal or
// host name is not probed: unreachable, details "invalid host", no address.
ScanHostResult probe_host(const std::string& host, const ProbeSettings& settings);

// Probes every host (no event and no result for an empty list), sends one event per probed host
// and answers the results sorted by `ip` bytes, the first result of each `ip` kept. Fails only
// when no worker thread can be started: "failed to start scan workers: <cause>".
Result<std::vector<ScanHostResult>> run_subnet_scan(const std::vector<std::string>& hosts,
                                                    const ProbeSettings& settings, const ScanProgressTarget& target);

}  // namespace kestrova
