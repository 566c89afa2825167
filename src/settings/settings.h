#pragma once
// The settings document: "settings.json" in the configuration folder, one free-form JSON value
// (in practice an object with "ui", "discovery", "auth" and "pathMappings"). Nothing is cached:
// every read reads the file again.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kestrova {

inline constexpr const char* kSettingsFileName = "settings.json";
inline constexpr const char* kSettingsParseErrorPrefix = "Failed to parse settings.json: ";

// The configuration folder joined with "settings.json"; fails with "unknown path".
Result<std::string> settings_file_path();

// Creates the folder that holds `path` and every missing folder above it (mode 0700). An
// existing folder, or a path without a folder part, is no error. Errors are the system's text.
Result<void> ensure_parent_dir(std::string_view path);

// Deep merge: when both are objects, each member of `patch` is merged into the member of the same
// key (or inserted); otherwise `target` becomes a copy of `patch`. Arrays are replaced whole and
// a null in the patch stays as null.
void merge_json(nlohmann::json& target, const nlohmann::json& patch);

// Reads the settings document. A missing or blank file gives an empty object; any JSON value is
// answered as it stands. Failures: "unknown path", the system's error text ("stream did not
// contain valid UTF-8" included), or "Failed to parse settings.json: … at line L column C", which
// has already been written to the error log under the component "get_settings".
Result<nlohmann::json> get_settings();

// The same reading for the diagnostic exports: a document that does not parse fails with the JSON
// reader's text alone ("… at line L column C"), and nothing goes to the error log.
Result<nlohmann::json> load_settings_value();

// Deep-merges `settings` into the stored document and writes it back, pretty-printed with sorted
// keys. Content that does not parse counts as an empty object. The file is replaced in one step
// and has mode 0600 (it may hold the access token); the configuration folder is made with 0700.
Result<void> save_settings(const nlohmann::json& settings);

}  // namespace kestrova
