#pragma once
// What both rename previews share: the settings sections they require, which subtitle files go
// with which video of a request, and the subtitle's proposed path beside its video.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "subtitle/subtitle_files.h"
#include "rename_records/rename_records.h"

namespace kestrova {

// "Missing general settings", "Missing movie settings" or "Missing TV settings" for the first of
// the three sections that the settings object lacks (a member of any JSON type counts).
Result<void> check_rename_sections(const nlohmann::json& settings);

// One video of a request with the subtitle files that belong to it.
struct VideoSubtitles {
  std::string video_path;  // as the request gives it
  std::string local_path;  // where it is looked for: `local_path(video_path)`
  bool listed_there = false;  // its folder's listing holds it (SubtitleSearch::listed_there)
  std::vector<SubtitleFile> subtitles;
};

// The request's videos in order, a path given twice counted once, each with its subtitle files
// (looked for beside `local_path(video)`) and whether the folder's listing holds the video. A subtitle file that several videos claim ("Movie 2.srt"
// begins with "Movie" and with "Movie 2") goes only to the video with the longest stem, the
// earlier one on a tie, so no two operations ever move one file.
std::vector<VideoSubtitles> pair_subtitle_files(const std::vector<std::string>& videos,
                                                const std::function<std::string(const std::string&)>& local_path);

// The subtitle's path with its file name made of the video's stem, the language tag (when there
// is one) and the subtitle's own extension, in the same folder.
std::string subtitle_path_beside(std::string_view subtitle_path, std::string_view video_stem,
                                 const std::optional<std::string>& tag);

// Gives each operation its id: "subtitle_" and a fresh version-4 UUID.
void give_subtitle_operation_ids(std::vector<RenameOperation>& operations);

}  // namespace kestrova
