/*
 * Checks that the settings hold the three rename sections, pairs each requested video with the
 * subtitle files found beside its local path, and builds a subtitle's new path and its operation
 * ids. `pair_subtitle_files` runs one SubtitleSearch for all videos, so each folder is read once.
 * A subtitle claimed by several videos is settled in a second pass before any list is trimmed.
 */
#include "subtitle/subtitle_preview.h"

#include <unordered_map>
#include <unordered_set>

#include "core/path_text.h"
#include "platform/random_bytes.h"

namespace kestrova {

Result<void> check_rename_sections(const nlohmann::json& settings) {
  // The object check comes first, so a settings value that is not an object fails with "Missing
  // general settings".
  auto has = [&](const char* key) { return settings.is_object() && settings.contains(key); };
  if (!has("general")) return fail("Missing general settings");
  if (!has("movies")) return fail("Missing movie settings");
  if (!has("tv")) return fail("Missing TV settings");
  return {};
}

std::vector<VideoSubtitles> pair_subtitle_files(const std::vector<std::string>& videos,
                                                const std::function<std::string(const std::string&)>& local_path) {
  std::vector<VideoSubtitles> out;
  out.reserve(videos.size());
  std::vector<std::size_t> stem_lengths;
  stem_lengths.reserve(videos.size());
  std::unordered_set<std::string_view> seen;
  SubtitleSearch search;  // each folder read once, however many videos lie in it
  for (const std::string& video : videos) {
    // `seen` holds views into `videos`, which outlives the loop. A duplicate is skipped before
    // `local_path` runs, so `stem_lengths[v]` always matches `out[v]`.
    if (!seen.insert(video).second) continue;
    std::string local = local_path(video);
    stem_lengths.push_back(path_file_stem(local).size());
    std::vector<SubtitleFile> subtitles = search.find(local);
    const bool listed = search.listed_there(local);
    out.push_back(VideoSubtitles{video, std::move(local), listed, std::move(subtitles)});
  }

  // Each subtitle file's owner: the claiming video with the longest stem. The paths are looked at
  // in place: nothing is removed until every owner is known.
  std::unordered_map<std::string_view, std::size_t> owner;
  owner.reserve(videos.size() * 2);
  bool shared = false;
  for (std::size_t v = 0; v < out.size(); ++v) {
    for (const SubtitleFile& file : out[v].subtitles) {
      auto [it, inserted] = owner.try_emplace(file.path, v);
      if (inserted) continue;
      shared = true;
      // Strict comparison: on equal stems the earlier video keeps the file. For example, "Movie
      // 2.srt" is claimed by "Movie" (stem length 5) and by "Movie 2" (length 7), so it goes to
      // "Movie 2".
      if (stem_lengths[v] > stem_lengths[it->second]) it->second = v;
    }
  }
  // When no path was claimed twice, every list is already right.
  if (!shared) return out;
  // Ownership is read for all videos before anything is moved, because moving a SubtitleFile
  // empties the path that `owner`'s keys view.
  std::vector<std::vector<bool>> owned(out.size());
  for (std::size_t v = 0; v < out.size(); ++v) {
    for (const SubtitleFile& file : out[v].subtitles) owned[v].push_back(owner.at(file.path) == v);
  }
  for (std::size_t v = 0; v < out.size(); ++v) {
    std::vector<SubtitleFile> kept;
    for (std::size_t i = 0; i < owned[v].size(); ++i) {
      if (owned[v][i]) kept.push_back(std::move(out[v].subtitles[i]));
    }
    out[v].subtitles = std::move(kept);
  }
  return out;
}

std::string subtitle_path_beside(std::string_view subtitle_path, std::string_view video_stem,
                                 const std::optional<std::string>& tag) {
  std::string name(video_stem);
  if (tag) name.append(".").append(*tag);
  if (auto ext = path_extension(subtitle_path)) name.append(".").append(*ext);
  const std::size_t slash = subtitle_path.rfind('/');
  // The folder keeps its trailing slash, and a path with no slash gives the bare name. For
  // example, "/m/Old.en.srt" with stem "Film" and tag "en" gives "/m/Film.en.srt".
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : subtitle_path.substr(0, slash + 1);
  return std::string(folder) + name;
}

void give_subtitle_operation_ids(std::vector<RenameOperation>& operations) {
  // One UUID is drawn per operation, in order.
  std::vector<std::string> uuids = platform::random_uuids_v4(operations.size());
  for (std::size_t i = 0; i < operations.size(); ++i) operations[i].operation_id = "subtitle_" + uuids[i];
}

}  // namespace kestrova
