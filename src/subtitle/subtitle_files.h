#pragma once
// Looking at subtitle files on the local disk: which files belong to a video, the language tag
// in a subtitle's name, and the text encoding a subtitle file starts with. Only reads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kestrova {

// One subtitle file found beside a video.
struct SubtitleFile {
  std::string path;      // the file's full path as text
  std::string new_path;  // where it is to go; as found, the same as `path`
  std::optional<std::string> language;
  std::vector<std::string> notes;       // note codes a preview adds
  std::optional<std::string> encoding;  // stored by a preview after detection
  bool needs_conversion = false;
};

// "empty", "utf-8", "utf-16le" or "utf-16be", and whether the file begins with the mark that
// gave that answer.
struct EncodingDetection {
  std::string encoding;
  bool has_bom = false;
};

// The subtitle files (".srt", ".ass", ".ssa", ".vtt", extension in any ASCII case) in the video's
// folder whose names begin with the video's file stem, followed by anything but a letter or a
// digit ("Show - S01E1" does not claim "Show - S01E10.srt"). Listing order; never fails: a folder
// that cannot be listed gives an empty list.
std::vector<SubtitleFile> find_subtitle_files(std::string_view video_path);

struct SubtitleFolder;

// The same search for many videos: each folder is read once per search, whatever the number of
// videos in it. A folder read before (by any search of this process) is not listed again while
// it is the same folder with the same change and modification times: which subtitles lie beside a
// video does not change between two previews unless its folder does.
class SubtitleSearch {
 public:
  std::vector<SubtitleFile> find(std::string_view video_path);

  // Whether the listing of the path's folder (read or kept as for `find`) holds its name as a
  // file or a folder: as current as the subtitles found. A link, an entry of unknown type, a name
  // the listing lacks or a folder that cannot be listed gives false: look the path up then.
  bool listed_there(std::string_view path);

 private:
  const SubtitleFolder& folder_of(const std::string& folder_path);

  std::unordered_map<std::string, std::shared_ptr<const SubtitleFolder>> folders_;
  std::string last_folder_path_;
  const SubtitleFolder* last_folder_ = nullptr;
};

// How many folders the searches of this process have listed (read afresh, not taken as kept).
std::uint64_t subtitle_folders_listed();

// The language tag of a subtitle name: the last "_" piece of the stem when it is all letters,
// else its last "." piece. A stem of letters alone is its own tag ("Movie.srt" gives "Movie");
// beside a video only what follows the video's stem is read, so there "Movie.srt" has none.
std::optional<std::string> subtitle_language_tag(std::string_view name);

// Judges a file by one read of its first 1024 bytes.
Result<EncodingDetection> detect_text_encoding(std::string_view path);

// Real subtitles are under a few megabytes. A conversion holds the whole file in memory, so a
// larger one (a sparse or crafted file under a subtitle's name) is never converted.
inline constexpr std::uint64_t kLargestConvertibleSubtitle = 64 * 1024 * 1024;

// "<path> is larger than 64 MiB: a subtitle that large is not converted"
std::string subtitle_too_large_text(std::string_view path);

}  // namespace kestrova
