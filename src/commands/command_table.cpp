/*
 * Lists the commands the page can call by name, each with a mode, a handler and the arguments it
 * reads. Each make_command call takes a name, a mode, a handler and then argument descriptors
 * whose order follows the handler's parameters: App{} gives the application handle, args::Reply{}
 * the answer sink, and Required and Optional read named keys. build_table makes the list and
 * command_table keeps it in a function-local static, so it is built once, on first use. Handlers
 * whose work returns Result<void> turn it into Result<std::nullptr_t> and pass any error text on
 * through fail.
 */
#include "commands/command_table.h"

#include <chrono>
#include <iostream>
#include <system_error>
#include <thread>

#include "core/system_error.h"
#include "diagnostics/diagnostic_exports.h"
#include "discovery/plex_discover.h"
#include "discovery/scan_hosts.h"
#include "discovery/subnet_scan.h"
#include "naming/movie_destination.h"
#include "naming/sanitize_filename.h"
#include "subtitle/preview_renames.h"
#include "video_rename/preview_video_renames.h"
#include "video_rename/apply_renames.h"
#include "video_rename/cleanup_empty_folders.h"
#include "video_rename/undo_last_rename.h"
#include "core/file_io.h"
#include "path_map/mapping_records.h"
#include "path_map/path_mappings.h"
#include "path_map/show_mapping_cache.h"
#include "platform/adapters.h"
#include "platform/folders.h"
#include "plex_api/collections.h"
#include "plex_api/library_content.h"
#include "plex_api/library_list.h"
#include "plex_api/poster_cache.h"
#include "plex_api/search.h"
#include "plex_api/show_listing.h"
#include "plex_auth/sign_in.h"
#include "plex_auth/token_commands.h"
#include "settings/settings.h"
#include "video_rename/apply_video_renames.h"
#include "rename_records/rename_records.h"

namespace kestrova {
namespace {

using args::App;
using args::Optional;
using args::Required;
using Json = nlohmann::json;
using Text = std::string;
using Texts = std::vector<std::string>;
// Sync is used for quick local work; Task for previews, media-server reads, the scan and sign-in;
// FileTask for the rename, undo, folder-cleanup and text-write commands.
constexpr auto Sync = CommandMode::Synchronous;
constexpr auto Task = CommandMode::Task;
constexpr auto FileTask = CommandMode::FileTask;

// The scan runs on a thread of its own, not on the worker pool, so that a long scan never holds
// a pool thread the other task commands need. It answers when the last host is probed.
Result<AnsweredLater> start_subnet_scan(ScanParameters scan, AppHandle app, AnswerSink reply) {
  // Starting a std::thread throws std::system_error when the system cannot make one; that is
  // caught below and returned as a failed command instead of escaping.
  try {
    // The thread owns moved copies of scan and app and a copy of reply. It is detached, so nothing
    // waits for it, and each path inside ends by calling reply.
    std::thread([scan = std::move(scan), app = std::move(app), reply] {
      // An exception leaving a detached thread's function would call std::terminate, so each one
      // becomes a failed answer prefixed with the command name.
      try {
        // The timeout in milliseconds, the port and the HTTPS flag come from the resolved
        // parameters; the last field is left default-constructed.
        ProbeSettings settings{std::chrono::milliseconds(scan.timeout_ms), scan.port, scan.include_https, {}};
        auto results = run_subnet_scan(scan.hosts, settings, ScanProgressTarget{app, scan.run_id});
        // A successful scan answers with its results as the body; a failed one answers false with
        // the error text.
        reply(results ? CommandAnswer{true, answer::body(*results)} : CommandAnswer{false, results.error()});
      } catch (const std::exception& e) {
        reply(CommandAnswer{false, std::string("plex_scan_subnet failed: ") + e.what()});
      } catch (...) {
        reply(CommandAnswer{false, "plex_scan_subnet failed: unexpected error"});
      }
    }).detach();
  } catch (const std::system_error& e) {
    // The error's numeric code is turned into text by system_error_text.
    return fail("failed to start scan workers: " + system_error_text(e.code().value()));
  }
  // Returned at once when the thread has started; the command's real answer arrives later through
  // reply.
  return AnsweredLater{};
}

// Each entry's handler parameters follow its descriptors in order: test_mapping's three Text
// parameters, for example, are serverId, plexRoot and localRoot.
std::vector<CommandEntry> build_table() {
  std::vector<CommandEntry> t;

  // Local state, logs and diagnostics.
  t.push_back(make_command(
      "get_settings", Sync, [](AppHandle) -> Result<Json> { return get_settings(); }, App{}));
  // A missing settings key fails before the handler runs, but a null value reaches save_settings
  // because Required<Json> accepts null.
  t.push_back(make_command(
      "save_settings", Sync,
      [](AppHandle, Json settings) { return save_settings(settings); },
      App{}, Required<Json>{"settings"}));
  // Reads no arguments, not even the handle; the logs folder path is returned as text through
  // to_utf8_lossy.
  t.push_back(make_command(
      "get_logs_directory_path", Sync, []() -> Result<Text> { return to_utf8_lossy(logs_directory()); }));
  // serverId and plexRoot must be present because they are Required, but only localRoot is passed
  // to test_mapping.
  t.push_back(make_command(
      "test_mapping", Sync,
      [](Text, Text, Text local_root) -> Result<MappingTestResult> { return test_mapping(local_root); },
      Required<Text>{"serverId"}, Required<Text>{"plexRoot"}, Required<Text>{"localRoot"}));
  t.push_back(make_command(
      "generate_mappings_checksum_cmd", Sync,
      [](Text server_id, std::vector<PathMappingDto> mappings) -> Result<Text> {
        return mappings_checksum(server_id, mappings);
      },
      Required<Text>{"serverId"}, Required<std::vector<PathMappingDto>>{"mappings"}));
  t.push_back(make_command(
      "load_show_mapping_cache", Sync,
      [](AppHandle, Text server_id, Text library_id) { return load_show_mapping_cache(server_id, library_id); },
      App{}, Required<Text>{"serverId"}, Required<Text>{"libraryId"}));
  // The Result<void> of save_show_mapping_cache becomes Result<std::nullptr_t>: its error text is
  // passed on through fail, and success answers with nullptr. The same pattern recurs below.
  t.push_back(make_command(
      "save_show_mapping_cache", Sync,
      [](AppHandle, Text server_id, Text library_id, ShowMappingCache cache) -> Result<std::nullptr_t> {
        if (auto r = save_show_mapping_cache(server_id, library_id, cache); !r) return fail(r.error());
        return nullptr;
      },
      App{}, Required<Text>{"serverId"}, Required<Text>{"libraryId"}, Required<ShowMappingCache>{"cache"}));
  t.push_back(make_command(
      "invalidate_show_mapping_cache", Sync,
      [](AppHandle, Text server_id, Text library_id) -> Result<std::nullptr_t> {
        if (auto r = invalidate_show_mapping_cache(server_id, library_id); !r) return fail(r.error());
        return nullptr;
      },
      App{}, Required<Text>{"serverId"}, Required<Text>{"libraryId"}));
  // The stream handed to clear_all_show_mapping_caches is standard error.
  t.push_back(make_command(
      "clear_all_show_mapping_caches", Sync,
      [](AppHandle) -> Result<std::nullptr_t> {
        if (auto r = clear_all_show_mapping_caches(std::cerr); !r) return fail(r.error());
        return nullptr;
      },
      App{}));
  // When the cache folder cannot be found, its error is returned unchanged; otherwise the path
  // becomes text.
  t.push_back(make_command(
      "get_cache_directory_path", Sync,
      [](AppHandle) -> Result<Text> {
        auto folder = show_mapping_cache_dir();
        if (!folder) return folder;
        return to_utf8_lossy(*folder);
      },
      App{}));
  t.push_back(make_command(
      "export_diagnostic_bundle", Sync, [](AppHandle) { return export_diagnostic_bundle(); }, App{}));
  t.push_back(make_command(
      "export_diagnostic_bundle_zip", Sync,
      [](AppHandle app, Text target_path) -> Result<Text> {
        // With an application handle, the chosen path must first pass may_write_chosen_file, and a
        // refusal is returned as the failure; a null handle goes straight to the export.
        if (auto r = app ? app->may_write_chosen_file(target_path) : Result<void>{}; !r) return fail(r.error());
        return export_diagnostic_bundle_zip(target_path);
      },
      App{},
      Required<Text>{"targetPath"}));
  // Any JSON value under snapshot is handed on as it is, null included.
  t.push_back(make_command(
      "export_preview_snapshot", Sync, [](Json snapshot) { return export_preview_snapshot(snapshot); },
      Required<Json>{"snapshot"}));

  // Rename engine.
  t.push_back(make_command(
      "compute_movie_destinations", Sync,
      [](const MovieDestinationRequest& request) { return compute_movie_destinations(request); },
      Required<MovieDestinationRequest>{"request"}));
  // The replacement policy is read from the settings key, not from a key named after the policy.
  t.push_back(make_command(
      "sanitize_filename_cmd", Sync,
      [](const Text& filename, const CharacterReplacement& policy) -> Result<Text> {
        return sanitize_filename(filename, policy);
      },
      Required<Text>{"filename"}, Required<CharacterReplacement>{"settings"}));
  // The handle is taken but not used; the preview runs as a Task.
  t.push_back(make_command(
      "preview_video_renames", Task,
      [](AppHandle, const PreviewRenamesRequest& request) { return preview_video_renames(request); }, App{},
      Required<PreviewRenamesRequest>{"request"}));
  // The request is taken by value here, unlike apply_renames below, and the result is a
  // RenameResult.
  t.push_back(make_command(
      "apply_video_renames", FileTask,
      [](AppHandle, ApplyRenamesRequest request) -> Result<RenameResult> { return apply_video_renames(request); },
      App{}, Required<ApplyRenamesRequest>{"request"}));
  t.push_back(make_command(
      "preview_renames", Task, [](const PreviewRenamesRequest& request) { return preview_renames(request); },
      Required<PreviewRenamesRequest>{"request"}));
  t.push_back(make_command(
      "apply_renames", FileTask, [](AppHandle, const ApplyRenamesRequest& request) { return apply_renames(request); },
      App{}, Required<ApplyRenamesRequest>{"request"}));
  // Reads no arguments; it is a FileTask, like the rename and cleanup commands.
  t.push_back(make_command("undo_last_rename", FileTask, [] { return undo_last_rename(); }));
  t.push_back(make_command(
      "cleanup_empty_folders", FileTask,
      [](AppHandle, const CleanupEmptyFoldersRequest& request) { return cleanup_empty_folders(request); }, App{},
      Required<CleanupEmptyFoldersRequest>{"request"}));

  // Media-server client.
  t.push_back(make_command(
      "list_libraries", Task,
      [](const Text& server, const std::optional<Text>& token) { return plex::list_libraries(server, token); },
      Required<Text>{"server"}, Optional<Text>{"token"}));
  // An absent or null start gives 0 and an absent or null size gives 200, so a call with only
  // server and libraryKey passes start 0 and size 200.
  t.push_back(make_command(
      "fetch_library_content", Task,
      [](const Text& server, const Text& key, const std::optional<Text>& token, std::optional<std::uint64_t> start,
         std::optional<std::uint64_t> size) {
        return plex::fetch_library_content(server, key, token, start.value_or(0), size.value_or(200));
      },
      Required<Text>{"server"}, Required<Text>{"libraryKey"}, Optional<Text>{"token"},
      Optional<std::uint64_t>{"start"}, Optional<std::uint64_t>{"size"}));
  // Here start and size stay optional and go on to fetch_tv_shows as given, together with query;
  // the table applies no defaults for this command.
  t.push_back(make_command(
      "fetch_tv_shows", Task,
      [](Text server, Text library_key, std::optional<Text> token, std::optional<std::uint64_t> start,
         std::optional<std::uint64_t> size, std::optional<Text> query) -> Result<Json> {
        return plex::fetch_tv_shows({std::move(server), std::move(library_key), std::move(token), start, size,
                                     std::move(query)});
      },
      Required<Text>{"server"}, Required<Text>{"libraryKey"}, Optional<Text>{"token"},
      Optional<std::uint64_t>{"start"}, Optional<std::uint64_t>{"size"}, Optional<Text>{"query"}));
  // The same defaults as fetch_library_content apply: start 0 and size 200 when the value is
  // absent or null.
  t.push_back(make_command(
      "fetch_show_episodes", Task,
      [](const Text& server, const Text& key, const std::optional<Text>& token, std::optional<std::uint64_t> start,
         std::optional<std::uint64_t> size) {
        return plex::fetch_show_episodes(server, key, token, start.value_or(0), size.value_or(200));
      },
      Required<Text>{"server"}, Required<Text>{"showRatingKey"}, Optional<Text>{"token"},
      Optional<std::uint64_t>{"start"}, Optional<std::uint64_t>{"size"}));
  t.push_back(make_command(
      "fetch_collections", Task,
      [](Text server, Text library_key, std::optional<Text> token) {
        return plex::fetch_collections(server, library_key, token);
      },
      Required<Text>{"server"}, Required<Text>{"libraryKey"}, Optional<Text>{"token"}));
  t.push_back(make_command(
      "fetch_collection_items", Task,
      [](Text server, Text collection_rating_key, std::optional<Text> token) {
        return plex::fetch_collection_items(server, collection_rating_key, token);
      },
      Required<Text>{"server"}, Required<Text>{"collectionRatingKey"}, Optional<Text>{"token"}));
  // sectionId is read as a 32-bit signed integer and limit as an unsigned 64-bit one; both are
  // passed on as optionals.
  t.push_back(make_command(
      "search_content", Task,
      [](Text server, Text query, std::optional<std::int32_t> section_id, std::optional<std::uint64_t> limit,
         std::optional<Text> token) {
        return plex::search_content({std::move(server), std::move(query), section_id, limit, std::move(token)});
      },
      Required<Text>{"server"}, Required<Text>{"query"}, Optional<std::int32_t>{"sectionId"},
      Optional<std::uint64_t>{"limit"}, Optional<Text>{"token"}));
  t.push_back(make_command(
      "fetch_plex_image", Task,
      [](Text server_url, Text image_path, std::optional<Text> token) -> Result<Text> {
        return plex::fetch_plex_image(server_url, image_path, token);
      },
      Required<Text>{"serverUrl"}, Required<Text>{"imagePath"}, Optional<Text>{"token"}));

  // Discovery and sign-in.
  t.push_back(make_command(
      "plex_discover", Sync, [](std::optional<Texts> hints) -> Result<std::vector<DiscoveredServer>> {
        return plex_discover(hints);
      },
      Optional<Texts>{"hints"}));
  // The descriptors run App, timeoutMs, maxHosts, includeHttps, runId, hosts, port and
  // args::Reply, in the handler's parameter order; Reply supplies the sink through which the scan
  // thread answers later.
  t.push_back(make_command(
      "plex_scan_subnet", Task,
      [](AppHandle app, std::optional<std::uint64_t> timeout_ms, std::optional<std::uint64_t> max_hosts,
         std::optional<bool> include_https, std::optional<Text> run_id, std::optional<Texts> hosts,
         std::optional<std::uint16_t> port, AnswerSink reply) {
        // The raw optional values are collected first, then resolve_scan_parameters turns them,
        // together with the machine's network adapters, into the ScanParameters the thread uses.
        ScanArguments arguments{timeout_ms, max_hosts, include_https, std::move(run_id), std::move(hosts), port};
        return start_subnet_scan(resolve_scan_parameters(arguments, system_network_adapters()), std::move(app),
                                 std::move(reply));
      },
      App{}, Optional<std::uint64_t>{"timeoutMs"}, Optional<std::uint64_t>{"maxHosts"},
      Optional<bool>{"includeHttps"}, Optional<Text>{"runId"}, Optional<Texts>{"hosts"},
      Optional<std::uint16_t>{"port"}, args::Reply{}));
  t.push_back(make_command("plex_login", Task, [](const AppHandle& app) { return plex_login(app); }, App{}));
  t.push_back(make_command("plex_login_status", Sync, [] { return plex_login_status(); }));
  // plex_logout returns nothing, so this command always answers nullptr.
  t.push_back(make_command("plex_logout", Sync, []() -> Result<std::nullptr_t> {
    plex_logout();
    return nullptr;
  }));
  t.push_back(make_command("secure_get_token", Sync, [] { return secure_get_token(); }));
  t.push_back(make_command(
      "secure_save_token", Sync,
      [](const Text& token) -> Result<std::nullptr_t> {
        if (auto r = secure_save_token(token); !r) return fail(r.error());
        return nullptr;
      },
      Required<Text>{"token"}));
  t.push_back(make_command("secure_clear_token", Sync, []() -> Result<std::nullptr_t> {
    if (auto r = secure_clear_token(); !r) return fail(r.error());
    return nullptr;
  }));

  t.push_back(make_command(
      "write_text_file", FileTask,
      [](AppHandle app, Text path, Text contents) -> Result<void> {
        // This is the same path check as export_diagnostic_bundle_zip; both sides are
        // Result<void>, so a refusal is returned directly.
        if (auto r = app ? app->may_write_chosen_file(path) : Result<void>{}; !r) return r;
        return write_text_file(path, contents);
      },
      App{}, Required<Text>{"path"}, Required<Text>{"contents"}));
  return t;
}

}  // namespace

// The function-local static is initialised once, on the first call, and the language makes
// concurrent first calls wait for that initialisation; each call returns a reference to the same
// vector.
const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = build_table();
  return table;
}

}  // namespace kestrova
