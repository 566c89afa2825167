#include "path_map/path_mappings.h"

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

std::string normalize_separators(std::string_view text, bool windows) {
  std::string out = working_path(text);
  if (windows) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

PathRules path_rules(const PathMapping& mapping) {
  return is_windows_mapping(mapping) ? PathRules::Windows : PathRules::Local;
}

std::optional<std::string> map_server_path_to_local(std::string_view server_path,
                                                     const std::vector<PathMapping>& mappings,
                                                     std::string_view server_id, char separator) {
  // A ".." piece or a NUL byte could reach outside the folder the path names.
  const std::string path = working_path(server_path);
  if (path.find('\0') != std::string::npos || has_parent_piece(path)) return std::nullopt;

  const PathMapping* best = nullptr;
  std::size_t best_length = 0;
  for (const auto& mapping : mappings) {
    if (!belongs_to_server(mapping, server_id) || mapping.local_root.empty()) continue;
    // Server roots are read by Windows rules for separators; letter case by the mapping.
    const std::string root = working_path(mapping.plex_root);
    const bool windows = is_windows_mapping(mapping);
    if (!lies_under_root(normalize_separators(path, windows), normalize_separators(root, windows), PathRules::Local)) {
      continue;
    }
    if (root.size() > best_length) {
      best = &mapping;
      best_length = root.size();
    }
  }
  if (best == nullptr) return std::nullopt;

  std::string local = best->local_root;
  for (auto piece : split_path_pieces(std::string_view(path).substr(best_length))) {
    local = join_path_piece(local, piece, separator);
  }
  return local;
}

bool is_path_mapped(std::string_view local_path, const std::vector<PathMapping>& mappings,
                    std::string_view server_id) {
  for (const auto& mapping : mappings) {
    if (belongs_to_server(mapping, server_id) && lies_under_root(local_path, mapping.local_root, path_rules(mapping))) {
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
