#pragma once
// Where an episode file should go: its name from the episode template, a season folder, and the
// first and last episode of a file that holds several.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "rename_records/rename_records.h"

namespace kestrova {

struct EpisodeItem {
  std::string rating_key;
  std::string title;
  std::string file_path;
  std::string show_title;
  std::string season_title;  // "Season 01"
  std::optional<std::string> imdb_id;
  std::optional<std::string> tmdb_id;
  std::optional<std::string> tvdb_id;
  std::optional<std::int32_t> year;
  std::int32_t season = 0;
  std::int32_t episode = 0;
};

// A "rename" from the file's path to the proposed relative path, id "episode_" + rating key.
// `settings` is the page's whole settings object; without a `tv` member: "Missing TV settings".
Result<RenameOperation> build_tv_destination(const EpisodeItem& item, std::string_view name_template,
                                             const nlohmann::json& settings);

// The number padded with zeros to at least two characters, a minus sign counted among them
// ("01", "12", "123", "-1").
std::string two_digit_number(std::int32_t n);

// An "S01E02" marker of a file name: where it starts and its two numbers.
struct EpisodeMarker {
  std::size_t at = 0;  // where the match starts
  int first = 0;
  int second = 0;
};

// The first "[sS]dd[eE]dd" of the text; none when there is none, or when its digits are decimal
// digits of another script.
std::optional<EpisodeMarker> find_season_episode(std::string_view text);

}  // namespace kestrova
