#pragma once
// The path-mapping and show-mapping records that cross between the page and the native side.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/record_reader.h"
#include "core/result.h"
#include "path_map/path_mappings.h"

namespace kestrova {

// One mapping as the page sends it (read only).
struct PathMappingDto {
  std::string serverId;
  std::string plexRoot;
  std::string localRoot;
  std::optional<std::string> platform;
};

struct ShowMappingData {
  bool isMapped = false;
  std::string location;
  std::uint64_t lastChecked = 0;
  std::optional<std::string> posterUrl;
  std::optional<std::string> cachedPosterUrl;
  std::optional<std::uint32_t> year;
  std::optional<std::string> genre;
  std::optional<std::string> studio;
  std::optional<std::vector<std::string>> creators;
  std::optional<std::string> yearsRunning;
};

struct ShowMappingCache {
  std::uint64_t lastUpdated = 0;
  std::string mappingsChecksum;
  std::unordered_map<std::string, ShowMappingData> shows;  // keyed by the show's rating key
};

// A cache file's whole text; faults end with " at line L column C".
Result<ShowMappingCache> read_show_mapping_cache_text(std::string_view text);

}  // namespace kestrova

namespace kestrova::json {

KESTROVA_RECORD(PathMappingDto, true);
KESTROVA_RECORD(ShowMappingData, true);
KESTROVA_RECORD(ShowMappingCache, true);
KESTROVA_RECORD(MappingTestResult, false);

}  // namespace kestrova::json
