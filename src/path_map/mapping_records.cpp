/*
 * Binds each mapping record's members to the JSON member names used by the generic record code in
 * kestrova::json. Each RecordTraits specialisation returns a field table that is built on first
 * use (a function-local static, so it is initialised once even across threads) and kept for the
 * life of the program. read_show_mapping_cache_text passes a cache file's whole text to the
 * generic reader for ShowMappingCache.
 */
#include "path_map/mapping_records.h"

namespace kestrova::json {

using kestrova::MappingTestResult;
using kestrova::PathMappingDto;
using kestrova::ShowMappingCache;
using kestrova::ShowMappingData;

// These are the camelCase names the page sends. The stored "pathMappings" array is read
// separately, under "server_id", "plex_root" and "local_root", by collect_path_mappings_raw.
const std::vector<Field<PathMappingDto>>& RecordTraits<PathMappingDto>::fields() {
  static const std::vector<Field<PathMappingDto>> f = {
      field("serverId", &PathMappingDto::serverId),
      field("plexRoot", &PathMappingDto::plexRoot),
      field("localRoot", &PathMappingDto::localRoot),
      field("platform", &PathMappingDto::platform),
  };
  return f;
}

const std::vector<Field<ShowMappingData>>& RecordTraits<ShowMappingData>::fields() {
  static const std::vector<Field<ShowMappingData>> f = {
      field("isMapped", &ShowMappingData::isMapped),
      field("location", &ShowMappingData::location),
      field("lastChecked", &ShowMappingData::lastChecked),
      field("posterUrl", &ShowMappingData::posterUrl),
      field("cachedPosterUrl", &ShowMappingData::cachedPosterUrl),
      field("year", &ShowMappingData::year),
      field("genre", &ShowMappingData::genre),
      field("studio", &ShowMappingData::studio),
      field("creators", &ShowMappingData::creators),
      field("yearsRunning", &ShowMappingData::yearsRunning),
  };
  return f;
}

const std::vector<Field<ShowMappingCache>>& RecordTraits<ShowMappingCache>::fields() {
  static const std::vector<Field<ShowMappingCache>> f = {
      field("lastUpdated", &ShowMappingCache::lastUpdated),
      field("mappingsChecksum", &ShowMappingCache::mappingsChecksum),
      field("shows", &ShowMappingCache::shows),
  };
  return f;
}

// In every answer test_mapping gives, "ok" has the same value as "writable".
const std::vector<Field<MappingTestResult>>& RecordTraits<MappingTestResult>::fields() {
  static const std::vector<Field<MappingTestResult>> f = {
      field("ok", &MappingTestResult::ok),
      field("exists", &MappingTestResult::exists),
      field("writable", &MappingTestResult::writable),
      field("details", &MappingTestResult::details),
  };
  return f;
}

}  // namespace kestrova::json

namespace kestrova {

// Blank text is a fault here. load_show_mapping_cache turns away blank files before calling this
// and reports them as having no cache.
Result<ShowMappingCache> read_show_mapping_cache_text(std::string_view text) {
  return json::read_from_text<ShowMappingCache>(text);
}

}  // namespace kestrova
