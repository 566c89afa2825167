#include "diagnostics/diagnostic_exports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "core/app_identity.h"
#include "core/file_io.h"
#include "core/json_text.h"
#include "core/path_text.h"
#include "core/secret_text.h"
#include "core/system_calls.h"
#include "core/system_error.h"
#include "core/unicode_text.h"
#include "logging/error_log.h"
#include "platform/folders.h"
#include "platform/os_name.h"
#include "plex_auth/token_commands.h"
#include "settings/settings.h"
#include "video_rename/rollback_log.h"

namespace kestrova {
namespace {

constexpr int kSchemaVersion = 1;
constexpr mode_t kExportFileMode = 0600;
constexpr mode_t kLogsFolderMode = 0700;

// The machine the program was built for, in the names the exports have always used.
constexpr const char* machine_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The material of one bundle, read afresh for every export.
struct BundleParts {
  nlohmann::json settings;
  nlohmann::json logs;
  nlohmann::json excerpt;
  std::string generated_at;
};

// The access token kept across restarts, wherever it is kept: the settings file's
// `auth.plexToken` and the credential store. A process that has not used it yet holds neither, so
// the redaction would not know it; every export learns both before it cleans or writes anything.
// A store that cannot be reached (no session bus, no Secret Service) answers at once and only
// means there is nothing to learn there.
void remember_stored_tokens(const nlohmann::json& settings) {
  if (settings.is_object()) {
    auto auth = settings.find("auth");
    if (auth != settings.end() && auth->is_object()) {
      auto token = auth->find("plexToken");
      if (token != auth->end() && token->is_string()) remember_secret(token->get_ref<const std::string&>());
    }
  }
  if (auto stored = command_token_store()->read(); stored && *stored) remember_secret(**stored);
}

Result<BundleParts> gather_bundle(const WallClock& clock) {
  auto settings = load_settings_value();
  if (!settings) return fail(settings.error());
  remember_stored_tokens(*settings);
  BundleParts parts;
  parts.settings = strip_settings_secrets(std::move(*settings));
  parts.logs = collect_rollback_logs();
  parts.excerpt = read_error_log_excerpt();
  parts.generated_at = rfc3339_utc(clock());
  return parts;
}

// The bundle without its logs and excerpt: the ZIP archive's "bundle.json".
nlohmann::json bundle_summary(const BundleParts& parts) {
  return nlohmann::json{
      {"app_version", kAppVersion},
      {"environment", {{"arch", machine_architecture()}, {"os", kOsName}}},
      {"generated_at", parts.generated_at},
      {"schema_version", kSchemaVersion},
      {"settings", parts.settings},
  };
}

// Writes a document into the logs folder as "<prefix><unix seconds>.json" and answers its path.
Result<std::string> write_logs_folder_export(const nlohmann::json& document, std::string_view prefix,
                                             std::string_view write_failure, const WallClock& clock) {
  const std::string folder = logs_directory();
  if (auto r = make_folder_tree(folder, kLogsFolderMode); !r) return fail("Failed to create log directory: " + r.error());
  const std::string path =
      join_path_piece(folder, std::string(prefix) + std::to_string(unix_seconds(clock())) + ".json");
  if (auto r = replace_file_contents(path, to_pretty_json(document), kExportFileMode); !r) {
    return fail(std::string(write_failure) + r.error());
  }
  return to_utf8_lossy(path);
}

// One summarised file of the logs folder, or none when it cannot be read.
std::optional<nlohmann::json> read_rollback_log(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::string shown = is_valid_utf8(name) ? name : std::string();
  auto truncated = [&shown](std::uintmax_t size) {
    return nlohmann::json{{"file", shown}, {"raw", "<truncated: " + std::to_string(size) + " bytes>"}};
  };
  std::error_code ec;
  if (auto size = std::filesystem::file_size(path, ec); !ec && size > kBundledFileLimit) return truncated(size);
  auto text = read_utf8_file(path.native());
  if (!text) return std::nullopt;
  if (text->size() > kBundledFileLimit) return truncated(text->size());  // it grew since
  auto document = parse_json_document(*text);
  if (!document) return nlohmann::json{{"file", shown}, {"raw", redact_secrets_in_text(*text)}};
  redact_json_value(*document);
  return nlohmann::json{{"entries", std::move(*document)}, {"file", shown}};
}

// --- the ZIP archive ---------------------------------------------------------------------

struct ZipEntry {
  const char* name;        // in the archive
  const char* short_name;  // in error texts
  std::string bytes;
};

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

// The archive in memory. Entries are dated 1980-01-01 00:00:00 (the earliest a ZIP can hold,
// so nothing tells when the export was made) and marked as regular files with mode 0644.
Result<std::string> build_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) {
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return fail("Failed to finish zip file: " + text);
  }
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> buffer_owner(buffer, zip_source_free);
  zip_source_keep(buffer);  // the archive's close must leave the bytes to us
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_source_free(buffer);  // drops the reference kept for the archive
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return fail("Failed to finish zip file: " + text);
  }
  zip_error_fini(&error);

  constexpr zip_uint16_t kDosTime = 0;                       // 00:00:00
  constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
  constexpr zip_uint32_t kRegularFile0644 = (0100644u) << 16;
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      if (source != nullptr) zip_source_free(source);
      std::string text = zip_strerror(archive);
      zip_discard(archive);
      return fail("Failed to add " + std::string(entry.short_name) + " to zip: " + text);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
      std::string text = zip_strerror(archive);
      zip_discard(archive);
      return fail("Failed to write " + std::string(entry.short_name) + " to zip: " + text);
    }
  }
  if (zip_close(archive) != 0) {
    std::string text = zip_strerror(archive);
    zip_discard(archive);
    return fail("Failed to finish zip file: " + text);
  }

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_open(buffer) != 0) return fail("Failed to finish zip file: " + zip_error_text(zip_source_error(buffer)));
  std::string bytes;
  if (zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    bytes.resize(stat.size);
    zip_int64_t n = zip_source_read(buffer, bytes.data(), stat.size);
    if (n < 0 || static_cast<zip_uint64_t>(n) != stat.size) bytes.clear();
  }
  zip_source_close(buffer);
  if (bytes.empty()) return fail("Failed to finish zip file: the archive could not be read back");
  return bytes;
}

}  // namespace

nlohmann::json strip_settings_secrets(nlohmann::json settings) {
  if (settings.is_object()) {
    auto auth = settings.find("auth");
    if (auth != settings.end() && auth->is_object()) {
      auth->erase("plexToken");
      auth->erase("lastServer");
    }
  }
  redact_json_value(settings);
  return settings;
}

nlohmann::json collect_rollback_logs() {
  nlohmann::json summaries = nlohmann::json::array();
  std::error_code ec;
  std::filesystem::directory_iterator listing(logs_directory(), ec);
  if (ec) return summaries;
  auto candidates = list_log_files(std::move(listing), [](std::string_view name) {
    return path_extension(name) == std::optional<std::string_view>("json");
  });
  std::stable_sort(candidates.begin(), candidates.end(), by_modified_time);
  if (candidates.size() > kBundledLogFiles) candidates.resize(kBundledLogFiles);
  for (const auto& candidate : candidates) {
    // A file that cannot be read is left out, not replaced by the next older one.
    if (auto summary = read_rollback_log(candidate.path)) summaries.push_back(std::move(*summary));
  }
  return summaries;
}

nlohmann::json read_error_log_excerpt() {
  nlohmann::json excerpt = nlohmann::json::array();
  auto text = read_utf8_file(join_path_piece(logs_directory(), kErrorLogFileName));
  if (!text) return excerpt;
  std::vector<std::string_view> lines;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!trim_white_space(line).empty()) lines.push_back(line);
  }
  const std::size_t first = lines.size() > kBundledErrorLines ? lines.size() - kBundledErrorLines : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    auto value = parse_json_document(lines[i]);
    if (value) {
      redact_json_value(*value);
      excerpt.push_back(std::move(*value));
    } else {
      excerpt.push_back({{"raw", redact_secrets_in_text(lines[i])}});
    }
  }
  return excerpt;
}

Result<std::string> export_diagnostic_bundle(const WallClock& clock) {
  auto parts = gather_bundle(clock);
  if (!parts) return fail(parts.error());
  nlohmann::json bundle = bundle_summary(*parts);
  bundle["logs"] = std::move(parts->logs);
  bundle["error_log_excerpt"] = std::move(parts->excerpt);
  return write_logs_folder_export(bundle, "diagnostic_bundle_", "Failed to write diagnostic bundle: ", clock);
}

Result<std::string> export_diagnostic_bundle_zip(const std::string& target_path, const WallClock& clock) {
  auto parts = gather_bundle(clock);
  if (!parts) return fail(parts.error());
  std::vector<ZipEntry> entries = {
      {"bundle.json", "bundle.json", to_pretty_json(bundle_summary(*parts))},
      {"logs/rollback_logs.json", "rollback_logs.json", to_pretty_json(parts->logs)},
      {"logs/error_excerpt.json", "error_excerpt.json", to_pretty_json(parts->excerpt)},
  };

  if (auto r = check_no_nul(target_path); !r) return fail("Failed to create zip file: " + r.error());
  const std::string parent = parent_folder(target_path);
  if (!parent.empty()) {
    if (auto r = make_folder_tree(parent, 0777); !r) return fail("Failed to create target directory: " + r.error());
  }
  // The archive is built before the target is touched, so a failure leaves a file the user picked
  // as it was.
  auto archive = build_zip(entries);
  if (!archive) return fail(archive.error());
  // Only a regular file takes the export's own mode: a device or other special file the user
  // picked keeps its mode.
  auto before = sys::path_status(target_path);
  const bool special = before && !S_ISREG(before->st_mode);
  auto file = sys::open_file(target_path, O_WRONLY | O_CREAT | O_TRUNC, kExportFileMode);
  if (!file) return fail("Failed to create zip file: " + file.error().text);
  // An existing file it replaces may have been readable by others.
  if (!special) (void)sys::change_mode(*file, kExportFileMode);
  if (auto r = sys::write_all(*file, *archive); !r) return fail("Failed to finish zip file: " + r.error().text);
  if (auto r = file->close(); !r) return fail("Failed to finish zip file: " + r.error().text);
  return target_path;
}

Result<std::string> export_preview_snapshot(const nlohmann::json& snapshot, const WallClock& clock) {
  // The settings serve only to learn the stored token: a file that cannot be read holds none to
  // learn, and the snapshot goes on without it.
  auto settings = load_settings_value();
  remember_stored_tokens(settings ? *settings : nlohmann::json());
  nlohmann::json payload = snapshot;
  redact_json_value(payload);
  nlohmann::json document = {
      {"app_version", kAppVersion},
      {"generated_at", rfc3339_utc(clock())},
      {"kind", "preview_snapshot"},
      {"payload", std::move(payload)},
      {"schema_version", kSchemaVersion},
  };
  return write_logs_folder_export(document, "preview_snapshot_", "Failed to write preview snapshot: ", clock);
}

}  // namespace kestrova
