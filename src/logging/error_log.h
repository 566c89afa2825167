#pragma once
// The error log: "error.log" in the logs folder, one compact JSON object per line
// ({"component","context","level","message","ts"}). Writing it never fails the caller.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace kestrova {

inline constexpr const char* kErrorLogFileName = "error.log";

// Appends one line. Before writing, IPv4 addresses and secrets (`redact_secrets`) are masked in
// the message and in every text of the context, and the values of the path keys of the context are
// cut to "<redacted>/" plus the file name. Callers put no secret in either. Every problem on the
// way (no logs folder, no file, no space) is swallowed: the line is lost and the call returns.
// Safe to call from several threads at once: each line is appended whole with one write.
void append_error_log(std::string_view level, std::string_view component, std::string_view message,
                      nlohmann::json context);

// The same, reading the time from `clock`.
void append_error_log(std::string_view level, std::string_view component, std::string_view message,
                      nlohmann::json context, const WallClock& clock);

// The line as written, without its line feed.
std::string error_log_line(std::string_view level, std::string_view component, std::string_view message,
                           nlohmann::json context, std::chrono::system_clock::time_point time);

// Every IPv4-like address ("\b(?:\d{1,3}\.){3}\d{1,3}\b", Unicode digits and word boundaries,
// no check that a group is at most 255) becomes "xxx.xxx.xxx.xxx". Bytes that are not UTF-8
// are left as they are.
std::string redact_ip_addresses(std::string_view text);

// Cleans a context value in place: texts lose IPv4 addresses and secrets; the texts under
// the path keys ("file", "new_path", "filePath", "plexPath", "location", "plex_root",
// "local_root", "backup_path", "original_path") become "<redacted>/" + the path's final name, or
// "<redacted>" when it has none; a non-text value under a path key is left as it is.
void redact_log_context(nlohmann::json& value);

// The cleaning of what leaves the program in an export: as `redact_log_context`, and besides,
// the values of the image keys ("thumb", "posterUrl", "cachedPosterUrl") become
// "<image-redacted>" whatever they hold, and every member with a secret's name (`is_secret_name`:
// "plexToken", "serverToken", "authorization", "password", …) becomes "<redacted>", at any depth.
void redact_json_value(nlohmann::json& value);

// A free text cleaned as the texts inside those values are: IPv4 addresses and secrets masked.
std::string redact_secrets_in_text(std::string_view text);

}  // namespace kestrova
