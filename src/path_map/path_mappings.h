#pragma once
// Path mappings: which local folder stands for a folder of a media server. They are stored in the
// settings document's "pathMappings" array and read again at every use.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/path_text.h"

namespace kestrova {

struct PathMapping {
  std::string server_id;   // as stored: a machine identifier, or an address such as "http://nas:32400"
  std::string plex_root;   // the folder as the server names it, either separator
  std::string local_root;  // the local folder, used exactly as stored
  std::optional<std::string> platform;  // the server's paths: only "windows" (any case) has a meaning
};

// Absent platform, or "windows" in any ASCII case: server paths and server roots then compare
// without regard to ASCII letter case.
bool is_windows_mapping(const PathMapping& mapping);

// Every readable mapping of the document, of every server, in stored order. An element needs
// "server_id", "plex_root" and "local_root" as texts; others are skipped. Never fails.
std::vector<PathMapping> collect_path_mappings_raw(const nlohmann::json& settings);

// The readable mappings of one server: the stored id equals `server_id`, or both are addresses
// ("scheme://host:port") with the same host.
std::vector<PathMapping> collect_path_mappings(const nlohmann::json& settings, std::string_view server_id);

// "http://nas:32400" gives "nas", "nas:32400" gives "nas", "abc123" stays.
std::string server_host(std::string_view text);

// The local path of a server path through the mappings of `server_id`: the mapping with the
// longest matching server root wins (the earlier one on a tie), and the rest of the server path
// is appended piece by piece to its local root with `separator`. None when no mapping covers the
// path, when the path has a ".." piece or a NUL byte (so nothing maps outside its local root), or
// when the only covering mappings have an empty local root.
std::optional<std::string> map_server_path_to_local(std::string_view server_path,
                                                     const std::vector<PathMapping>& mappings,
                                                     std::string_view server_id,
                                                     char separator = kLocalPathSeparator);

// Whether a local path is a mapped local root of `server_id` or lies under one, compared byte for
// byte whatever the mapping's platform: that describes the server's paths, while local paths are
// this machine's, where "/LIB" and "/lib" are two folders (`lies_under_root`, local rules).
bool is_path_mapped(std::string_view local_path, const std::vector<PathMapping>& mappings,
                    std::string_view server_id);

// The answer of the mapping test, fields in this order.
struct MappingTestResult {
  bool ok = false;
  bool exists = false;
  bool writable = false;
  std::string details;
};

// Checks a local folder for the path-mapping dialog: whether it exists (following links) and is
// writable (some write permission bit set). A plain file passes like a folder. Never fails:
// problems are told in `details`.
MappingTestResult test_mapping(std::string_view local_root);

}  // namespace kestrova
