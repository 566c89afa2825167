/*
 * Keeps the page's show-mapping caches as one JSON file per server and library. Every per-cache
 * operation gets its path from show_mapping_cache_path, which refuses unsafe ids and then makes
 * the folder tree, so even a load or an invalidate can create the folder. The whole-folder clear
 * looks up only the folder and never creates it. Files are read and written through the
 * mapping_records reader and writer. mappings_checksum fingerprints a server's mapping list for
 * the page to store.
 */
#include "path_map/show_mapping_cache.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/path_text.h"
#include "core/siphash.h"
#include "core/system_error.h"
#include "core/unicode_text.h"
#include "platform/folders.h"

namespace kestrova {
namespace {

// Owner-only: 0700 lets only the owner list or enter the folder, and 0600 lets only the owner read
// or write a file.
constexpr mode_t kCacheFolderMode = 0700;
// The caches hold what the page learned about a library, poster addresses included.
constexpr mode_t kCacheFileMode = 0600;

// An id that would make the file name leave the cache folder, or name something else than a
// file of its own in it.
bool is_unsafe_id(std::string_view id) {
  // The three-byte view is needed because a plain literal would end at its NUL, and the NUL would
  // then never be searched for. An empty id passes: server "abc" with library "" gives
  // "abc_.json".
  return id == "." || id == ".." || id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

// A text as a quoted string: backslashes doubled, quotation marks and control characters escaped.
std::string quoted_text(std::string_view text) { return to_compact_json(nlohmann::json(to_utf8_lossy(text))); }

}  // namespace

Result<std::string> show_mapping_cache_dir() {
  auto folder = configuration_folder();
  if (!folder) return folder;
  return join_path_piece(*folder, "cache/show-mappings");
}

Result<std::string> show_mapping_cache_path(std::string_view server_id, std::string_view library_id) {
  auto folder = show_mapping_cache_dir();
  if (!folder) return folder;
  // Checked before make_folder_tree, so a refused id creates nothing. The message quotes the
  // would-be name, so server ".." with library "7" shows "\".._7.json\"".
  if (is_unsafe_id(server_id) || is_unsafe_id(library_id)) {
    return fail("Invalid cache name " + quoted_text(std::string(server_id) + "_" + std::string(library_id) + ".json") +
                ": a server or library id may not hold \"/\", \"\\\" or a NUL byte, nor be \".\" or \"..\"");
  }
  if (auto r = make_folder_tree(*folder, kCacheFolderMode); !r) return fail(r.error());
  return join_path_piece(*folder, std::string(server_id) + "_" + std::string(library_id) + ".json");
}

Result<std::optional<ShowMappingCache>> load_show_mapping_cache(std::string_view server_id,
                                                                std::string_view library_id) {
  auto path = show_mapping_cache_path(server_id, library_id);
  if (!path) return fail(path.error());
  // When metadata_readable says no, the result is "no cache", not a failure.
  if (!metadata_readable(*path)) return std::optional<ShowMappingCache>();
  auto text = read_utf8_file(*path);
  if (!text) return fail(text.error());
  // A file holding only white space, such as an empty one, also counts as having no cache.
  if (trim_white_space(*text).empty()) return std::optional<ShowMappingCache>();
  auto cache = read_show_mapping_cache_text(*text);
  if (!cache) return fail(cache.error());
  return std::optional<ShowMappingCache>(std::move(*cache));
}

Result<void> save_show_mapping_cache(std::string_view server_id, std::string_view library_id,
                                     const ShowMappingCache& cache) {
  auto path = show_mapping_cache_path(server_id, library_id);
  if (!path) return fail(path.error());
  return replace_file_contents(*path, json::write_pretty(cache), kCacheFileMode);
}

Result<void> invalidate_show_mapping_cache(std::string_view server_id, std::string_view library_id) {
  auto path = show_mapping_cache_path(server_id, library_id);
  if (!path) return fail(path.error());
  // An absent file is success, so invalidating the same cache twice succeeds both times.
  if (!metadata_readable(*path)) return {};
  return remove_file(*path);
}

Result<void> clear_all_show_mapping_caches(std::ostream& progress) {
  auto folder = show_mapping_cache_dir();
  if (!folder) return fail(folder.error());
  progress << "🔍 Cache directory path: " << quoted_text(*folder) << '\n';
  const bool exists = metadata_readable(*folder);
  progress << "📁 Cache directory exists: " << (exists ? "true" : "false") << '\n';
  if (!metadata_readable(*folder)) {
    progress << "📁 Cache directory does not exist - no cache files to remove\n";
    progress << "✅ No cache files found to remove\n";
    progress.flush();
    return {};
  }

  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator listing(*folder, ec);
  if (ec) return fail(system_error_text(ec.value()));
  std::size_t count = 0;
  std::vector<std::string> removed;
  for (; listing != fs::directory_iterator(); listing.increment(ec)) {
    if (ec) return fail(system_error_text(ec.value()));
    // Every entry is counted, whatever kind it is: a folder holding a.json, b.txt and a subfolder
    // reports 3 total files and removes only a.json.
    ++count;
    const std::string path = listing->path().string();
    const std::string name = listing->path().filename().string();
    std::error_code type_ec;
    // The extension is compared case-sensitively, so "x.JSON" stays. An entry whose type cannot be
    // read is skipped rather than failing the clear.
    if (!listing->is_regular_file(type_ec) || type_ec || path_extension(name) != "json") continue;
    const std::string shown = to_utf8_lossy(name);
    progress << "🗑️  Removing cache file: " << shown << '\n';
    // The first failed removal returns at once. Files already removed stay removed, and no summary
    // lines are written.
    if (auto r = remove_file(path); !r) return r;
    removed.push_back(shown);
  }
  // Catches an error from the increment that ended the loop, which the check inside the loop never
  // sees.
  if (ec) return fail(system_error_text(ec.value()));

  progress << "📊 Found " << count << " total files in cache directory\n";
  if (removed.empty()) {
    progress << "✅ No cache files found to remove\n";
  } else {
    progress << "✅ Successfully removed " << removed.size() << " cache files: [";
    for (std::size_t i = 0; i < removed.size(); ++i) progress << (i ? ", " : "") << quoted_text(removed[i]);
    progress << "]\n";
  }
  progress.flush();
  return {};
}

std::string mappings_checksum(std::string_view server_id, const std::vector<PathMappingDto>& mappings) {
  std::string bytes;
  // The 0xFF byte after each text keeps fields apart, so ("ab", "c") and ("a", "bc") hash
  // differently. 0xFF is a byte that UTF-8 text never holds.
  auto text = [&bytes](std::string_view t) {
    bytes.append(t);
    bytes.push_back('\xff');
  };
  // The server id goes in first, so the same list under another server id gives another checksum.
  text(server_id);
  for (const auto& m : mappings) {
    text(m.serverId);
    text(m.plexRoot);
    text(m.localRoot);
    // The platform's presence as a 64-bit little-endian number.
    bytes.push_back(m.platform ? '\x01' : '\x00');
    bytes.append(7, '\x00');
    if (m.platform) text(*m.platform);
  }
  // Room for the 16 hex digits of a 64-bit value plus the terminating NUL. "%llx" drops leading
  // zeros, so 0xff gives "ff".
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(siphash13(0, 0, bytes)));
  return hex;
}

}  // namespace kestrova
