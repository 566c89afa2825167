/*
 * Builds the preview of video renames: each video in scope, paired with its subtitle files, gets a
 * destination from the movie or episode template, and each subtitle gets a rename. Server paths
 * are turned into local ones through the server's mappings for pairing and for the existence
 * check. A proposal that cannot be computed becomes a blocking error; long paths and suspect
 * characters become warnings only. Subtitle operation ids are given last, over the whole list.
 */
#include "video_rename/preview_video_renames.h"

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/number_text.h"
#include "core/path_text.h"
#include "core/unicode_text.h"
#include "naming/episode_destination.h"
#include "naming/movie_destination.h"
#include "naming/path_cleaning.h"
#include "naming/settings_lookup.h"
#include "path_map/path_mappings.h"
#include "settings/settings.h"
#include "subtitle/subtitle_preview.h"

namespace kestrova {
namespace {

// Compared with the byte size of the proposed path, so multi-byte characters reach it sooner than
// the character count suggests; exceeding it only warns.
constexpr std::size_t kLongestPathBytes = 255;

// Only A to Z are folded; every other byte passes unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A folder piece that names a folder ("." and ".." do not).
std::optional<std::string_view> folder_name(std::string_view piece) {
  if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
  return piece;
}

// The episode an episode path stands for, read from its folders and its file name.
EpisodeItem episode_of(const std::string& path) {
  const WindowsPath parsed = parse_windows_path(path);
  const auto& pieces = parsed.pieces;
  const std::size_t n = pieces.size();
  // A missing piece, ".", or ".." leaves parent or grandparent empty: then season stays 1 and the
  // show title is "Show".
  std::optional<std::string_view> parent = n >= 2 ? folder_name(pieces[n - 2]) : std::nullopt;
  std::optional<std::string_view> grandparent = n >= 3 ? folder_name(pieces[n - 3]) : std::nullopt;

  std::int32_t season = 1;
  // Example: parent "Season 02" leaves "02", which is trimmed and parsed as 2; "Specials" or
  // "Season x" keeps season 1.
  if (parent && ascii_lower(*parent).starts_with("season ")) {
    if (auto number = parse_int32(trim_white_space(parent->substr(7)))) season = *number;
  }
  std::int32_t episode = 1;
  // No marker in the file name leaves episode 1; the marker's first part is unused, because the
  // folder alone decides the season.
  if (auto marker = find_season_episode(path_file_name_any(path))) episode = marker->second;

  EpisodeItem item;
  item.rating_key = "local";
  item.title = to_utf8_lossy(path_file_stem_any(path));
  item.file_path = path;
  item.show_title = grandparent ? to_utf8_lossy(*grandparent) : std::string("Show");
  item.season_title = "Season " + two_digit_number(season);
  item.season = season;
  item.episode = episode;
  return item;
}

bool has_invalid_characters(std::string_view path) {
  return path.find_first_of(":*?\"<>|") != std::string_view::npos;
}

}  // namespace

// Lowercased first, so "Season 3" and " S01E" match in any case; a path with neither a season
// folder nor " s01e" takes the movie branch.
bool is_episode_path(std::string_view path) {
  const std::string lower = to_lower_full(path);
  return lower.find("/season ") != std::string::npos || lower.find("\\season ") != std::string::npos ||
         lower.find(" s01e") != std::string::npos;
}

Result<PreviewResult> preview_video_renames(const PreviewRenamesRequest& request) {
  std::vector<PathMapping> mappings;
  // Unreadable settings are not a failure here: the mappings stay empty and the preview goes on.
  if (auto document = get_settings()) mappings = collect_path_mappings(*document, request.server_id);

  const nlohmann::json& settings = request.settings;
  if (auto r = check_rename_sections(settings); !r) return fail(r.error());
  const std::string movie_template = text_or(settings, {"templates", "movie"}, kDefaultMovieTemplate);
  const std::string episode_template = text_or(settings, {"templates", "episode"}, kDefaultEpisodeTemplate);
  const bool length_check = switch_not_false(settings, {"general", "safety", "pathLengthCheck"});

  // A path already mapped passes as it is; one that no mapping turns local is used as written.
  auto local_path = [&](const std::string& path) -> std::string {
    if (is_path_mapped(path, mappings, request.server_id)) return path;
    return map_server_path_to_local(path, mappings, request.server_id).value_or(path);
  };

  PreviewResult result;
  const std::vector<VideoSubtitles> videos = pair_subtitle_files(request.scope, local_path);
  result.video_operations.reserve(videos.size());
  std::size_t subtitle_count = 0;
  for (const VideoSubtitles& video : videos) subtitle_count += video.subtitles.size();
  result.subtitle_operations.reserve(subtitle_count);
  for (const VideoSubtitles& video : videos) {
    const std::string& path = video.video_path;
    const std::string stem = to_utf8_lossy(path_file_stem_any(path));
    // A file the server still lists at its old path (it has not rescanned since a run) is not
    // there: such a row must never be sent.
    // The folder's listing answers for most; a link, or a name it lacks, is looked up.
    if (!video.listed_there && !metadata_readable(video.local_path)) result.missing_files.push_back(path);
    if (!is_episode_path(path)) {
      MovieItem item;
      item.rating_key = "local";
      item.title = stem;
      item.file_path = path;
      if (auto op = build_movie_destination(item, movie_template, settings)) {
        result.video_operations.push_back(std::move(*op));
      } else {
        result.blocking_errors.push_back("Failed to compute movie proposal for " + stem);
      }
    } else if (auto op = build_tv_destination(episode_of(path), episode_template, settings)) {
      // Only episode proposals get these checks, and a warning still keeps the operation in the
      // result.
      if (length_check && op->new_path.size() > kLongestPathBytes) {
        result.warnings.push_back("Path too long (" + std::to_string(op->new_path.size()) + "): " + op->new_path);
      }
      if (has_invalid_characters(op->new_path)) {
        result.warnings.push_back("Invalid characters in proposed path: " + op->new_path);
      }
      result.video_operations.push_back(std::move(*op));
    } else {
      result.blocking_errors.push_back("Failed to compute episode proposal for " + stem);
    }

    for (const SubtitleFile& file : video.subtitles) {
      result.subtitle_operations.push_back(RenameOperation{
          .operation_type = "rename",
          .original_path = file.path,
          .new_path = subtitle_path_beside(file.path, stem, file.language),
          .backup_path = std::nullopt,
          .operation_id = {},
      });
    }
  }
  give_subtitle_operation_ids(result.subtitle_operations);
  return result;
}

}  // namespace kestrova
