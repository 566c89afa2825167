/*
 * Locate, read, merge and write the settings document in the configuration folder. Both readers
 * share one helper that reports whether a failure came from parsing. `get_settings` logs such
 * failures, while `load_settings_value` does not. Saving re-reads the file, deep-merges the patch
 * into it and replaces the file whole.
 */
#include "settings/settings.h"

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/path_text.h"
#include "core/unicode_text.h"
#include "logging/error_log.h"
#include "platform/folders.h"

namespace kestrova {
namespace {

// Owner-only access for the file and the folder.
constexpr mode_t kSettingsFileMode = 0600;
constexpr mode_t kConfigurationFolderMode = 0700;

}  // namespace

Result<std::string> settings_file_path() {
  auto folder = configuration_folder();
  // A folder lookup failure is returned as it came.
  if (!folder) return folder;
  return join_path_piece(*folder, kSettingsFileName);
}

Result<void> ensure_parent_dir(std::string_view path) {
  std::string parent = parent_folder(path);
  // A bare file name has no folder to make.
  if (parent.empty()) return {};
  return make_folder_tree(parent, kConfigurationFolderMode);
}

// Example: target {"ui":{"a":1,"b":2}} with patch {"ui":{"b":3},"x":null} becomes
// {"ui":{"a":1,"b":3},"x":null}.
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

namespace {

// The stored document. A text that does not parse fails with the reader's text alone and sets
// `parse_failed`, so that each caller can name and record it its own way.
Result<nlohmann::json> read_settings_document(bool& parse_failed) {
  auto path = settings_file_path();
  if (!path) return fail(path.error());
  // A file whose metadata cannot be read counts as missing.
  if (!metadata_readable(*path)) return nlohmann::json::object();
  auto text = read_utf8_file(*path);
  if (!text) return fail(text.error());
  if (trim_white_space(*text).empty()) return nlohmann::json::object();
  auto document = parse_json_document(*text);
  // Only a parse failure sets the flag; path and read errors leave it false.
  parse_failed = !document;
  return document;
}

}  // namespace

Result<nlohmann::json> get_settings() {
  bool parse_failed = false;
  auto document = read_settings_document(parse_failed);
  // Path and read errors go back unlogged and without the prefix.
  if (!document && parse_failed) {
    std::string message = kSettingsParseErrorPrefix + document.error();
    append_error_log("ERROR", "get_settings", message, nlohmann::json::object());
    return fail(message);
  }
  return document;
}

Result<nlohmann::json> load_settings_value() {
  bool parse_failed = false;
  return read_settings_document(parse_failed);
}

Result<void> save_settings(const nlohmann::json& settings) {
  auto path = settings_file_path();
  if (!path) return fail(path.error());
  if (auto r = ensure_parent_dir(*path); !r) return r;

  nlohmann::json document = nlohmann::json::object();
  // A read error stops the save, so a file that exists but cannot be read is never overwritten.
  if (metadata_readable(*path)) {
    auto text = read_utf8_file(*path);
    if (!text) return fail(text.error());
    // Content that does not parse (a blank file, a byte-order mark) is replaced by the merge.
    if (auto parsed = parse_json_document(*text)) document = std::move(*parsed);
  }
  merge_json(document, settings);
  return replace_file_contents(*path, to_pretty_json(document), kSettingsFileMode);
}

}  // namespace kestrova
