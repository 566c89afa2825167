#pragma once
// The video rename preview: for a list of video files, the proposed movie or episode path of
// each and the renames of the subtitle files that go with it, with warnings and blocking errors.
// Touches no file: reads the settings file and lists the videos' folders.
#include "core/result.h"
#include "rename_records/rename_records.h"

namespace kestrova {

inline constexpr const char* kDefaultMovieTemplate = "{title}[ ({year})]{ext}";
inline constexpr const char* kDefaultEpisodeTemplate = "{showTitle} - S{season:02}E{episode:02} - {title}{ext}";

// Whether a scope path is taken for an episode: it holds "/season " or "\season " or " s01e"
// in any letter case.
bool is_episode_path(std::string_view path);

// Fails only with "Missing general settings", "Missing movie settings" or "Missing TV settings".
// Server paths are mapped to local ones through the request server's path mappings to find the
// subtitles; without readable settings they are looked for as given. A video whose file is not
// there is listed in `missing_files`: its folder's listing (read for the subtitles, or kept from an
// earlier preview while the folder is unchanged) answers, and a link or a name it lacks is looked up.
Result<PreviewResult> preview_video_renames(const PreviewRenamesRequest& request);

}  // namespace kestrova
