#include "settings/settings.h"

#include <sys/stat.h>

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/path_text.h"
#include "core/unicode_text.h"
#include "logging/error_log.h"
#include "platform/folders.h"

namespace kestrova {
namespace {

constexpr mode_t kSettingsFileMode = 0600;
constexpr mode_t kConfigurationFolderMode = 0700;

bool file_metadata_readable(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// The file's content as UTF-8 text, or the system's error text.
Result<std::string> read_settings_text(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(kInvalidUtf8Text);
  return bytes;
}

}  // namespace

Result<std::string> settings_file_path() {
  auto folder = configuration_folder();
  if (!folder) return folder;
  return join_path_piece(*folder, kSettingsFileName);
}

Result<void> ensure_parent_dir(std::string_view path) {
  std::string parent = parent_folder(path);
  if (parent.empty()) return {};
  return make_folder_tree(parent, kConfigurationFolderMode);
}

void merge_json(nlohmann::json& target, const nlohmann::json& patch) {
  if (!target.is_object() || !patch.is_object()) {
    target = patch;
    return;
  }
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    auto found = target.find(it.key());
    if (found == target.end()) target[it.key()] = *it;
    else merge_json(*found, *it);
  }
}

Result<nlohmann::json> get_settings() {
  auto path = settings_file_path();
  if (!path) return fail(path.error());
  if (!file_metadata_readable(*path)) return nlohmann::json::object();
  auto text = read_settings_text(*path);
  if (!text) return fail(text.error());
  if (trim_white_space(*text).empty()) return nlohmann::json::object();
  auto document = parse_json_document(*text);
  if (!document) {
    std::string message = kSettingsParseErrorPrefix + document.error();
    append_error_log("ERROR", "get_settings", message, nlohmann::json::object());
    return fail(message);
  }
  return document;
}

Result<void> save_settings(const nlohmann::json& settings) {
  auto path = settings_file_path();
  if (!path) return fail(path.error());
  if (auto r = ensure_parent_dir(*path); !r) return r;

  nlohmann::json document = nlohmann::json::object();
  if (file_metadata_readable(*path)) {
    auto text = read_settings_text(*path);
    if (!text) return fail(text.error());
    // Content that does not parse (a blank file, a byte-order mark) is replaced by the merge.
    if (auto parsed = parse_json_document(*text)) document = std::move(*parsed);
  }
  merge_json(document, settings);
  return replace_file_contents(*path, to_pretty_json(document), kSettingsFileMode);
}

}  // namespace kestrova
