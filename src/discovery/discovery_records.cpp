/*
 * Pairs each JSON key with the member it maps to, for the three discovery records, in the order
 * the structs declare them. Each list is a function-local static, built once on its first call and
 * answered by reference, so every caller shares one vector. Keys stay as written: camelCase for
 * servers, snake_case for scan records.
 */
#include "discovery/discovery_records.h"

namespace kestrova::json {

const std::vector<Field<DiscoveredServer>>& RecordTraits<DiscoveredServer>::fields() {
  static const std::vector<Field<DiscoveredServer>> f{
      field("name", &DiscoveredServer::name),
      field("address", &DiscoveredServer::address),
      field("machineIdentifier", &DiscoveredServer::machineIdentifier),
      field("owned", &DiscoveredServer::owned),
  };
  return f;
}

const std::vector<Field<ScanHostResult>>& RecordTraits<ScanHostResult>::fields() {
  static const std::vector<Field<ScanHostResult>> f{
      field("ip", &ScanHostResult::ip),
      field("address", &ScanHostResult::address),
      field("reachable", &ScanHostResult::reachable),
      field("is_plex", &ScanHostResult::is_plex),
      field("name", &ScanHostResult::name),
      field("details", &ScanHostResult::details),
  };
  return f;
}

// The "result" member is itself a ScanHostResult, the record whose keys are listed just above.
const std::vector<Field<ScanProgressEvent>>& RecordTraits<ScanProgressEvent>::fields() {
  static const std::vector<Field<ScanProgressEvent>> f{
      field("run_id", &ScanProgressEvent::run_id),
      field("result", &ScanProgressEvent::result),
  };
  return f;
}

}  // namespace kestrova::json
