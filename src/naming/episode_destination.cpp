/*
 * Builds the renamed path of a TV episode from a name template and the settings' tv section.
 * build_tv_destination fills the template values from the item and adds a multi-episode range when
 * the file name carries one. It then renders the template, keeps the file's extension and may put
 * the name in a season folder before handing it to proposed_rename. The marker scanners accept
 * digits of any script when finding a match, but give up on a match whose digits are not ASCII.
 */
#include "naming/episode_destination.h"

#include "core/unicode_text.h"
#include "naming/name_template.h"
#include "naming/path_cleaning.h"
#include "naming/settings_lookup.h"

namespace kestrova {
namespace {

bool is_letter_of(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

// Two decimal digits at `at` (any script): their ASCII value, or -1 when they are of another
// script; none when there are not two digits there.
struct TwoDigits {
  std::size_t bytes = 0;
  int value = -1;
};
std::optional<TwoDigits> two_digits_at(std::string_view text, std::size_t at) {
  const DigitRun run = decimal_digits_at(text, at, 2);
  if (run.digits < 2) return std::nullopt;
  TwoDigits d{run.bytes, -1};
  // Example: "07" gives value 7. Digits of another script keep value -1, while bytes still holds
  // the run's byte count.
  if (run.ascii) d.value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return d;
}

// "[eE](\d{2})[eE](\d{2})|[eE](\d{2})-?[eE](\d{2})": the first match as (first, last) numbers;
// a match in digits of another script counts as none.
std::optional<std::pair<int, int>> multi_episode_marker(std::string_view name) {
  // Example: in "Show.S01E03E04.mkv", the E of E03 is followed directly by E04, giving (3, 4);
  // "E03-E04" gives the same pair.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!is_letter_of(name[i], 'e')) continue;
    auto first = two_digits_at(name, i + 1);
    if (!first) continue;
    std::size_t j = i + 1 + first->bytes;
    std::optional<TwoDigits> last;
    if (j < name.size() && is_letter_of(name[j], 'e')) last = two_digits_at(name, j + 1);
    if (!last && j + 1 < name.size() && name[j] == '-' && is_letter_of(name[j + 1], 'e')) {
      last = two_digits_at(name, j + 2);
    }
    if (!last) continue;
    // A non-ASCII match ends the search with none instead of trying later positions.
    if (first->value < 0 || last->value < 0) return std::nullopt;
    return std::pair{first->value, last->value};
  }
  return std::nullopt;
}

}  // namespace

std::string two_digit_number(std::int32_t n) {
  const std::string digits = std::to_string(n < 0 ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n));
  std::string out = n < 0 ? "-" : "";
  // Examples: 5 gives "05", 0 gives "00", 12 gives "12", -3 gives "-3". The 64-bit negation keeps
  // the lowest int32 from overflowing.
  if (out.size() + digits.size() < 2) out += '0';  // one digit and no sign: one zero makes two
  return out + digits;
}

std::optional<EpisodeMarker> find_season_episode(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_letter_of(text[i], 's')) continue;
    auto season = two_digits_at(text, i + 1);
    if (!season) continue;
    const std::size_t e = i + 1 + season->bytes;
    // The two markers must be adjacent: "S01E02" gives season 1, episode 2 at the S's offset,
    // while "S01 E02" is passed over.
    if (e >= text.size() || !is_letter_of(text[e], 'e')) continue;
    auto episode = two_digits_at(text, e + 1);
    if (!episode) continue;
    if (season->value < 0 || episode->value < 0) return std::nullopt;
    return EpisodeMarker{i, season->value, episode->value};
  }
  return std::nullopt;
}

Result<RenameOperation> build_tv_destination(const EpisodeItem& item, std::string_view name_template,
                                             const nlohmann::json& settings) {
  TemplateValues values = item_template_values(item.title, item.year, item.imdb_id, item.tmdb_id, item.tvdb_id);
  values["grandparentTitle"] = item.show_title;
  values["parentTitle"] = item.season_title;
  values["parentIndex"] = std::to_string(item.season);
  values["index"] = std::to_string(item.episode);
  // The names the default episode template uses.
  values["showTitle"] = item.show_title;
  values["season"] = std::to_string(item.season);
  values["episode"] = std::to_string(item.episode);

  if (!has_section(settings, "tv")) return fail("Missing TV settings");

  // Season 0 becomes "Specials" when switch_not_false holds for detectOVAsSeason00; otherwise, for
  // example, season 5 gives "Season 05".
  const std::string season_folder = item.season == 0 && switch_not_false(settings, {"tv", "detectOVAsSeason00"})
                                        ? std::string("Specials")
                                        : "Season " + two_digit_number(item.season);

  if (switch_not_false(settings, {"tv", "normalizeMultiEpisode"})) {
    if (auto range = multi_episode_marker(path_file_name_any(item.file_path))) {
      const auto [first, last] = *range;
      // Only differences of 1 to 10 count. E03E04 sets start "3", end "4" and range "E03-E04",
      // while E01E20 (a difference of 19) or a reversed pair sets nothing.
      if (last - first >= 1 && last - first <= 10) {
        values["multiEpisodeStart"] = std::to_string(first);
        values["multiEpisodeEnd"] = std::to_string(last);
        values["multiEpisodeRange"] =
            std::string("E").append(two_digit_number(first)).append("-E").append(two_digit_number(last));
      }
    }
  }

  std::string name = render_name_template(name_template, values);
  if (const std::string dotted = dotted_extension(item.file_path); !name.ends_with(dotted)) name += dotted;
  // A rendered name that already contains a folder separator gets no season folder.
  if (switch_not_false(settings, {"tv", "seasonFolders"}) && name.find('/') == std::string::npos) {
    name = season_folder + "/" + name;
  }

  return proposed_rename(item.file_path, name, settings, "episode_" + item.rating_key);
}

}  // namespace kestrova
