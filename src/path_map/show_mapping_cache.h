#pragma once
// The show-mapping caches: one file per server and library, "<server id>_<library id>.json", in
// the folder "cache/show-mappings" of the configuration folder, holding the page's
// ShowMappingCache as it sent it. And the checksum of a server's path mappings that the page
// keeps inside each cache to tell whether it still matches. Nothing is kept between calls.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "path_map/mapping_records.h"

namespace kestrova {

// The configuration folder joined with "cache/show-mappings"; fails with "unknown path". Looking
// it up creates nothing.
Result<std::string> show_mapping_cache_dir();

// The cache file of one server and library, after making the cache folder (mode 0700). Ids that
// hold "/", "\" or a NUL byte, or are "." or "..", are refused before anything is touched; the ids
// are otherwise used exactly as given (":" from an IPv6 host included).
Result<std::string> show_mapping_cache_path(std::string_view server_id, std::string_view library_id);

// The stored cache, or none when there is no file or it is blank. A file that is not UTF-8 fails
// with the system's text; one that is not a ShowMappingCache with the reader's message and its
// position ("missing field `shows` at line L column C"). The file is never changed.
Result<std::optional<ShowMappingCache>> load_show_mapping_cache(std::string_view server_id,
                                                                std::string_view library_id);

// Stores the cache whole, pretty-printed, replacing the previous file in one step (mode 0600).
Result<void> save_show_mapping_cache(std::string_view server_id, std::string_view library_id,
                                     const ShowMappingCache& cache);

// Removes the cache file when there is one.
Result<void> invalidate_show_mapping_cache(std::string_view server_id, std::string_view library_id);

// Removes every file of the cache folder whose extension is exactly "json" (links followed;
// subfolders are neither entered nor removed), writing its progress as lines to `progress`. A
// missing folder is no error and is not created. The first failure to list or remove stops the
// work with the system's text; files removed before it stay removed.
Result<void> clear_all_show_mapping_caches(std::ostream& progress);

// The checksum of a server's mappings as lower-case hexadecimal without leading zeros: SipHash-1-3
// with a zero key over the server id and each mapping's fields in list order, each text followed
// by a 0xFF byte and the platform's presence as an eight-byte little-endian 0 or 1. The order of
// the list counts; a platform of null and none are the same, "" is not.
std::string mappings_checksum(std::string_view server_id, const std::vector<PathMappingDto>& mappings);

}  // namespace kestrova
