/*
 * Propose subtitle renames for the videos in a preview's scope. Settings are checked first, and
 * the skip switch ends with an empty result. Each subtitle paired with a video is named beside
 * that video's stem, then adjusted in order: the encoding check may turn it into a conversion,
 * then SDH handling, then the unknown-language mark. Operation ids are given only after every
 * proposal is collected.
 */
#include "subtitle/preview_renames.h"

#include "core/json_text.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "naming/settings_lookup.h"
#include "subtitle/subtitle_preview.h"

namespace kestrova {
namespace {

// Every ".sdh" of the text replaced by `with`, left to right.
std::string replace_sdh(std::string_view text, std::string_view with) {
  // Example: "a.sdh.en.srt" with ".forced" gives "a.forced.en.srt", and with "" gives "a.en.srt".
  // The match is case-sensitive and also hits ".sdh" inside longer words such as ".sdhx".
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t at = text.find(".sdh", i);
    if (at == std::string_view::npos) break;
    out.append(text.substr(i, at - i));
    out.append(with);
    // The search resumes after the matched text, so inserted text is never searched again.
    i = at + 4;
  }
  out.append(text.substr(i));
  return out;
}

// Changes only the file name of a path; its folders stay as they are.
template <class Change>
std::string with_file_name(const std::string& path, Change change) {
  // Only '/' separates folders; a path without one is all file name.
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) + change(std::string_view(path).substr(start));
}

}  // namespace

Result<PreviewResult> preview_renames(const PreviewRenamesRequest& request) {
  const nlohmann::json& settings = request.settings;
  if (auto r = check_rename_sections(settings); !r) return fail(r.error());
  PreviewResult result;
  // The skip switch is honoured only after the sections pass their check.
  if (switch_true(settings, {"general", "subtitles", "skipSubtitles"})) return result;

  const bool convert = switch_true(settings, {"general", "subtitles", "convertToUtf8"});
  // Movie rules apply when the library id starts with "movie".
  const bool movie_rules = request.library_id.starts_with("movie");
  // Outside movie libraries this is empty, so neither SDH branch below runs; movie libraries
  // default to "preserve".
  const std::string sdh = movie_rules ? text_or(settings, {"movies", "subtitles", "forcedSdhHandling"}, "preserve") : "";
  const bool append_unk =
      movie_rules && text_or(settings, {"movies", "subtitles", "unknownSubtitleHandling"}, "") == "append_unk";

  // Scope paths are used as they stand, with no mapping.
  for (const VideoSubtitles& video : pair_subtitle_files(request.scope, [](const std::string& p) { return p; })) {
    const std::string stem = to_utf8_lossy(path_file_stem(video.video_path));
    for (const SubtitleFile& file : video.subtitles) {
      std::string new_path = subtitle_path_beside(file.path, stem, file.language);
      bool convert_mark = false;
      if (convert) {
        auto detected = detect_text_encoding(file.path);
        if (!detected) {
          // A file whose encoding cannot be detected gets a warning and is only renamed.
          result.warnings.push_back("Could not detect encoding for " + file.path + ": " + detected.error());
        } else {
          convert_mark = detected->encoding != "utf-8";
        }
        // A conversion the executor would refuse is not proposed: the file is renamed as it is.
        if (convert_mark) {
          auto st = sys::path_status(file.path);
          // If the size cannot be read, the conversion stays proposed.
          if (st && static_cast<std::uint64_t>(st->st_size) > kLargestConvertibleSubtitle) {
            result.warnings.push_back(subtitle_too_large_text(file.path));
            convert_mark = false;
          }
        }
      }
      if (sdh == "strip" || sdh == "normalize") {
        const std::string_view with = sdh == "strip" ? "" : ".forced";
        new_path = with_file_name(new_path, [&](std::string_view name) { return replace_sdh(name, with); });
      }
      // Example: "Film.srt" becomes "Film.unk.srt", and "Film" with no extension becomes
      // "Film.unk".
      if (append_unk && !file.language) {
        new_path = with_file_name(new_path, [](std::string_view name) {
          const auto ext = path_extension(name);
          if (!ext) return std::string(name) + ".unk";
          return std::string(path_file_stem(name)) + ".unk." + std::string(*ext);
        });
      }
      // Only a conversion carries a backup path, the original path plus ".backup".
      result.subtitle_operations.push_back(RenameOperation{
          .operation_type = convert_mark ? "convert" : "rename",
          .original_path = file.path,
          .new_path = std::move(new_path),
          .backup_path = convert_mark ? std::optional<std::string>(file.path + ".backup") : std::nullopt,
          .operation_id = {},
      });
    }
  }
  // Ids are left empty until here, where the whole list is numbered at once.
  give_subtitle_operation_ids(result.subtitle_operations);
  return result;
}

}  // namespace kestrova
