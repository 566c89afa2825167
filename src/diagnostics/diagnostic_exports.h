#pragma once
// What a user attaches to a problem report, with personal data and secrets taken out: the
// diagnostic bundle (the settings, the newest rollback logs and the tail of the error log) as one
// JSON file in the logs folder or as a ZIP archive at a path the user chose, and the page's
// preview as a snapshot file. Every export file is created with mode 0600. Before it cleans or
// writes anything, every export reads the stored access token (the settings file's
// `auth.plexToken` and the credential store) and counts it among the secrets the redaction
// removes, so a fresh process that has not used the token yet still keeps it out.
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/result.h"

namespace kestrova {

// How many of the newest ".json" files of the logs folder a bundle summarises, how many of the
// last error-log lines it keeps, and the size beyond which a file is summarised only by its size
// (bundles embed earlier bundles, which would otherwise grow without bound).
inline constexpr std::size_t kBundledLogFiles = 5;
inline constexpr std::size_t kBundledErrorLines = 200;
inline constexpr std::size_t kBundledFileLimit = 1024 * 1024;

// Writes "diagnostic_bundle_<unix seconds>.json" into the logs folder (made when missing) and
// answers its path. Failures: the settings reader's text ("unknown path", the system's text, the
// JSON reader's text alone), "Failed to create log directory: ", "Failed to write diagnostic
// bundle: " + the system's text.
Result<std::string> export_diagnostic_bundle(const WallClock& clock = system_wall_clock());

// Writes the same material as a ZIP archive at `target_path`, making missing folders above it
// and replacing a file there; answers `target_path` unchanged. Entries, in this order and each
// Deflate-compressed, dated 1980-01-01 00:00:00 with mode 0644: "bundle.json" (the bundle
// without its logs and excerpt), "logs/rollback_logs.json", "logs/error_excerpt.json".
// Failures: as above, "Failed to create target directory: ", "Failed to create zip file: ",
// "Failed to add <entry> to zip: ", "Failed to finish zip file: " + the cause.
Result<std::string> export_diagnostic_bundle_zip(const std::string& target_path,
                                                 const WallClock& clock = system_wall_clock());

// Writes {"app_version","generated_at","kind":"preview_snapshot","payload","schema_version"} as
// "preview_snapshot_<unix seconds>.json" into the logs folder and answers its path.
Result<std::string> export_preview_snapshot(const nlohmann::json& snapshot,
                                            const WallClock& clock = system_wall_clock());

// The settings document without `auth.plexToken` and `auth.lastServer`, then cleaned with
// `redact_json_value`.
nlohmann::json strip_settings_secrets(nlohmann::json settings);

// Summaries of the newest ".json" files of the logs folder, newest first: {"entries", "file"}
// when a file is JSON, {"file", "raw"} otherwise, {"file", "raw": "<truncated: N bytes>"} when it
// is larger than the limit. A file that cannot be read is left out. Never fails.
nlohmann::json collect_rollback_logs();

// The last non-blank lines of "error.log", oldest first, each as its cleaned JSON value or as
// {"raw": line}. Never fails: an unreadable log gives an empty array.
nlohmann::json read_error_log_excerpt();

}  // namespace kestrova
