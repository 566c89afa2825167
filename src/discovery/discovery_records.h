#pragma once
// What discovery and the subnet scan answer: found servers, one result per probed host, and the
// payload of the "scan_progress" event.
#include <optional>
#include <string>
#include <vector>

#include "core/record_reader.h"

namespace kestrova {

struct DiscoveredServer {
  std::string name;
  std::string address;
  std::optional<std::string> machineIdentifier;
  std::optional<bool> owned;
};

struct ScanHostResult {
  std::string ip;       // the host exactly as listed
  std::string address;  // "http://host:port", "https://…" when identified over https
  bool reachable = false;
  bool is_plex = false;
  std::optional<std::string> name;
  std::optional<std::string> details;
};

struct ScanProgressEvent {
  std::optional<std::string> run_id;
  ScanHostResult result;
};

}  // namespace kestrova

namespace kestrova::json {

KESTROVA_RECORD(DiscoveredServer, false);

KESTROVA_RECORD(ScanHostResult, false);

KESTROVA_RECORD(ScanProgressEvent, false);

}  // namespace kestrova::json
