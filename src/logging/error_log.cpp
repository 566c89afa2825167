/*
 * Masks addresses, secrets and paths in log and export data, and appends error lines to a file in
 * the logs folder. append_error_log builds the line with error_log_line, which runs
 * redact_log_context over the context and clean_text over the message. It then creates the folder
 * and appends the line with write_line. Exports use the same recursive redact walk with its
 * for_export flag on, which also masks secret-named and image keys. Each text goes through
 * redact_secrets first and redact_ip_addresses second.
 */
#include "logging/error_log.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <array>
#include <memory>

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "core/secret_text.h"
#include "platform/folders.h"

namespace kestrova {
namespace {

constexpr std::string_view kMaskedAddress = "xxx.xxx.xxx.xxx";
constexpr mode_t kErrorLogMode = 0600;

constexpr std::array<std::string_view, 9> kPathKeys = {"file",       "new_path",   "filePath",
                                                       "plexPath",   "location",   "plex_root",
                                                       "local_root", "backup_path", "original_path"};

// Compiled once for the process; ICU gives `\d` and `\b` their Unicode meaning.
const icu::RegexPattern* ip_address_regex() {
  // A failed compile leaves a null pattern; redact_ip_addresses then returns its input unchanged.
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse_error;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)"), 0, parse_error, status));
    return U_SUCCESS(status) ? std::move(p) : nullptr;
  }();
  return pattern.get();
}

bool is_path_key(std::string_view key) {
  for (auto k : kPathKeys) {
    if (k == key) return true;
  }
  return false;
}

std::string clean_text(std::string_view text) { return redact_ip_addresses(redact_secrets(text)); }

std::string redacted_path(std::string_view path) {
  auto name = path_final_name(path);
  // With no final name, the whole value becomes the marker alone.
  if (!name) return std::string(kRedactedText);
  // The name itself keeps its addresses, but never a token value.
  return std::string(kRedactedText) + "/" + redact_secrets(*name);
}

bool write_line(const std::string& folder, const std::string& line) {
  std::string path = join_path_piece(folder, kErrorLogFileName);
  // O_CREAT applies the 0600 mode only to a new file; an existing file keeps its mode until
  // change_mode below.
  auto file = sys::open_file(path, O_WRONLY | O_APPEND | O_CREAT, kErrorLogMode);
  if (!file) return false;
  // A log made by an earlier version was readable by others; it is the user's alone from now on.
  (void)sys::change_mode(*file, kErrorLogMode);
  // One write per line: with O_APPEND the kernel places it whole at the end, so lines of
  // concurrent callers never interleave.
  return sys::write_all(*file, line).has_value();
}

}  // namespace

std::string redact_ip_addresses(std::string_view text) {
  const icu::RegexPattern* pattern = ip_address_regex();
  // An empty text returns at once, without opening any ICU objects.
  if (pattern == nullptr || text.empty()) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // Matching runs over the UTF-8 bytes themselves, so positions are byte offsets and the text
  // between matches is copied unchanged.
  UText* input = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  if (U_FAILURE(status) || !matcher) {
    utext_close(input);
    return std::string(text);
  }
  matcher->reset(input);
  std::string out;
  int64_t copied = 0;
  while (matcher->find(status) && U_SUCCESS(status)) {
    int64_t start = matcher->start64(status);
    int64_t end = matcher->end64(status);
    if (U_FAILURE(status)) break;
    out.append(text.substr(static_cast<std::size_t>(copied), static_cast<std::size_t>(start - copied)));
    out.append(kMaskedAddress);
    copied = end;
  }
  // The tail after the last match is copied even when a status failure stopped the loop early.
  out.append(text.substr(static_cast<std::size_t>(copied)));
  // The matcher is released before the UText it reads is closed.
  matcher.reset();
  utext_close(input);
  return out;
}

namespace {

constexpr std::array<std::string_view, 3> kImageKeys = {"thumb", "posterUrl", "cachedPosterUrl"};

bool is_image_key(std::string_view key) {
  for (auto k : kImageKeys) {
    if (k == key) return true;
  }
  return false;
}

void redact(nlohmann::json& value, bool for_export) {
  if (value.is_string()) {
    value = clean_text(value.get_ref<const std::string&>());
  } else if (value.is_array()) {
    for (auto& element : value) redact(element, for_export);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // The first matching test wins. In exports a secret name is checked before the path and
      // image keys, and a path-key value that is not text is left as it is rather than walked.
      if (for_export && is_secret_name(it.key())) {
        *it = std::string(kRedactedText);
      } else if (is_path_key(it.key())) {
        if (it->is_string()) *it = redacted_path(it->get_ref<const std::string&>());
      } else if (for_export && is_image_key(it.key())) {
        *it = std::string(kImageRedactedText);
      } else {
        // Keys themselves are never changed; only their values are walked.
        redact(*it, for_export);
      }
    }
  }
}

}  // namespace

void redact_log_context(nlohmann::json& value) { redact(value, false); }

void redact_json_value(nlohmann::json& value) { redact(value, true); }

std::string redact_secrets_in_text(std::string_view text) { return clean_text(text); }

std::string error_log_line(std::string_view level, std::string_view component, std::string_view message,
                           nlohmann::json context, std::chrono::system_clock::time_point time) {
  // Only the context and the message are cleaned; level and component are written as given.
  redact_log_context(context);
  // nlohmann::json keeps keys sorted: component, context, level, message, ts.
  nlohmann::json line = {
      {"component", std::string(component)},
      {"context", std::move(context)},
      {"level", std::string(level)},
      {"message", clean_text(message)},
      {"ts", rfc3339_utc(time)},
  };
  return to_compact_json(line);
}

void append_error_log(std::string_view level, std::string_view component, std::string_view message,
                      nlohmann::json context, const WallClock& clock) {
  try {
    std::string line = error_log_line(level, component, message, std::move(context), clock()) + "\n";
    std::string folder = logs_directory();
    // The folder is made with mode 0700. If that fails, the line is dropped without trying to open
    // the file.
    if (!make_folder_tree(folder, 0700)) return;
    write_line(folder, line);
  } catch (...) {
    // The error log never makes its caller fail.
  }
}

void append_error_log(std::string_view level, std::string_view component, std::string_view message,
                      nlohmann::json context) {
  append_error_log(level, component, message, std::move(context), system_wall_clock());
}

}  // namespace kestrova
