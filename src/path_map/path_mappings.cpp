#include "path_map/path_mappings.h"

#include <algorithm>

#include "core/system_calls.h"

namespace kestrova {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The host of a stored address for the collect filter: only a text with "://" is an address.
std::string address_host(std::string_view text) {
  if (text.find("://") == std::string_view::npos) return std::string(text);
  return server_host(text);
}

bool belongs_to_server(const PathMapping& mapping, std::string_view server_id) {
  return mapping.server_id == server_id || server_host(mapping.server_id) == server_host(server_id);
}

// Backslashes to slashes and trailing slashes removed; letter case kept.
std::string working_path(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

bool is_windows_mapping(const PathMapping& mapping) {
  return !mapping.platform || equals_ignoring_ascii_case(*mapping.platform, "windows");
}

std::vector<PathMapping> collect_path_mappings_raw(const nlohmann::json& settings) {
  std::vector<PathMapping> out;
  if (!settings.is_object()) return out;
  auto list = settings.find("pathMappings");
  if (list == settings.end() || !list->is_array()) return out;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    auto text = [&](const char* key) -> const std::string* {
      auto it = element.find(key);
      return it != element.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* server_id = text("server_id");
    const std::string* plex_root = text("plex_root");
    const std::string* local_root = text("local_root");
    if (!server_id || !plex_root || !local_root) continue;
    const std::string* platform = text("platform");
    out.push_back(PathMapping{*server_id, *plex_root, *local_root,
                              platform ? std::optional<std::string>(*platform) : std::nullopt});
  }
  return out;
}

std::vector<PathMapping> collect_path_mappings(const nlohmann::json& settings, std::string_view server_id) {
  std::vector<PathMapping> out;
  const std::string wanted_host = address_host(server_id);
  for (auto& mapping : collect_path_mappings_raw(settings)) {
    if (mapping.server_id == server_id || address_host(mapping.server_id) == wanted_host) {
      out.push_back(std::move(mapping));
    }
  }
  return out;
}

std::string server_host(std::string_view text) {
  if (auto scheme = text.find("://"); scheme != std::string_view::npos) text = text.substr(scheme + 3);
  return std::string(text.substr(0, text.find(':')));
}

std::optional<std::string> map_server_path_to_local(std::string_view server_path,
                                                     const std::vector<PathMapping>& mappings,
                                                     std::string_view server_id, char separator) {
  // A ".." piece or a NUL byte could reach outside the folder the path names.
  if (server_path.find('\0') != std::string_view::npos) return std::nullopt;

  std::optional<std::string> slashed;  // the path's slash form, made only when a mapping needs it
  const PathMapping* best = nullptr;
  std::size_t best_rest = 0;  // where the rest of the path below the best root begins
  for (const auto& mapping : mappings) {
    if (!belongs_to_server(mapping, server_id) || mapping.local_root.empty()) continue;
    // Server paths and roots are read by Windows rules for separators, letter case by the
    // mapping: a Windows mapping's rules take both separators as they are; the others compare
    // the slash forms (the same length as the path, its trailing separators aside).
    std::optional<std::string_view> rest;
    std::size_t rest_at = 0;
    if (is_windows_mapping(mapping)) {
      rest = path_below_root(server_path, mapping.plex_root, PathRules::Windows);
      if (rest) rest_at = static_cast<std::size_t>(rest->data() - server_path.data());
    } else {
      if (!slashed) slashed = working_path(server_path);
      rest = path_below_root(*slashed, working_path(mapping.plex_root), PathRules::Local);
      if (rest) rest_at = static_cast<std::size_t>(rest->data() - slashed->data());
    }
    // The deepest root wins, however it is spelled ("/data//media" is as deep as "/data/media");
    // of two equally deep ones the first. The rest is cut where the root's pieces end.
    if (rest && (!best || rest_at > best_rest)) {
      best = &mapping;
      best_rest = rest_at;
    }
  }
  // A covering root is found only for a path without a ".." piece (`lies_under_root`); asked
  // again here so that no later change of that rule lets one through.
  if (best == nullptr || has_parent_piece(server_path, PathRules::Windows)) return std::nullopt;

  std::string local = best->local_root;
  std::string_view rest = server_path.substr(best_rest);
  local.reserve(local.size() + rest.size() + 1);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_path_separator(rest[end])) ++end;
    if (end > 0) append_path_piece(local, rest.substr(0, end), separator);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return local;
}

bool is_path_mapped(std::string_view local_path, const std::vector<PathMapping>& mappings,
                    std::string_view server_id) {
  for (const auto& mapping : mappings) {
    if (belongs_to_server(mapping, server_id) && lies_under_root(local_path, mapping.local_root, PathRules::Local)) {
      return true;
    }
  }
  return false;
}

MappingTestResult test_mapping(std::string_view local_root) {
  if (local_root.empty() || !sys::path_status(local_root)) {
    return MappingTestResult{false, false, false, "local_root does not exist"};
  }
  // Looked at a second time: it may have gone in between.
  auto st = sys::path_status(local_root);
  if (!st) return MappingTestResult{false, true, false, "metadata error: " + st.error().text};
  // Read-only means no write permission bit at all, for anyone; root gets the same answer.
  const bool writable = (st->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return MappingTestResult{writable, true, writable, ""};
}

}  // namespace kestrova
