#pragma once
// Where a movie file should go: its name from the movie template and metadata, an edition tag
// of its current path carried over as readable text, and the folders the movie settings ask for
// (collection, grouping, a folder of its own).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "rename_records/rename_records.h"

namespace kestrova {

struct MovieItem {
  std::string rating_key;
  std::string title;
  std::string file_path;  // "/" and "\" both separate
  std::optional<std::int32_t> year;
  std::optional<std::string> imdb_id;
  std::optional<std::string> tmdb_id;
  std::optional<std::string> tvdb_id;
  std::optional<std::string> collection;
  std::vector<std::string> genres;
};

// A "rename" from the file's path to the proposed relative path, id "movie_" + rating key.
// `settings` is the page's whole settings object; without a `movies` member: "Missing movie
// settings".
Result<RenameOperation> build_movie_destination(const MovieItem& item, std::string_view name_template,
                                                const nlohmann::json& settings);

// The title as a folder name: the forbidden characters become blanks, White_Space is trimmed
// from both ends, inner blanks stay.
std::string safe_folder_name(std::string_view title);

// Puts the year in front of a grouping folder: "H/Heat (1995)" with 1995 gives
// "1995 - Heat (1995)"; a folder with a piece that already begins with "1995 -" is unchanged.
std::string rewrite_path_segments(std::string_view folder, std::int32_t year);

// Where each movie goes when the page has already named its file: the folders it sits in below
// its library folder, or a folder of its own when it sits in the library folder itself. Folders
// the page's name holds (a "/" of the template) are the movie's own folder: they take the place
// of the title folder, and of the folder the file sits in when that is the movie's own (its name
// begins with the title); grouping folders above stay. One answer per item, in order; "Missing
// movie settings" when `settings` has no `movies`.
Result<std::vector<MovieDestination>> compute_movie_destinations(const MovieDestinationRequest& request);

}  // namespace kestrova
