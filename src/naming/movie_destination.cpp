#include "naming/movie_destination.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/path_text.h"
#include "core/unicode_text.h"
#include "naming/name_template.h"
#include "naming/path_cleaning.h"
#include "naming/sanitize_filename.h"
#include "naming/settings_lookup.h"

namespace kestrova {
namespace {

constexpr const char* kMissingMovieSettings = "Missing movie settings";

// Lower-case edition words and what they stand for.
constexpr std::pair<std::string_view, std::string_view> kEditionAliases[] = {
    {"dc", "Director's Cut"},        {"directors", "Director's Cut"},
    {"se", "Special Edition"},       {"special", "Special Edition"},
    {"ce", "Collector's Edition"},   {"collectors", "Collector's Edition"},
    {"de", "Deluxe Edition"},        {"deluxe", "Deluxe Edition"},
    {"ae", "Anniversary Edition"},   {"anniversary", "Anniversary Edition"},
    {"ue", "Ultimate Edition"},      {"ultimate", "Ultimate Edition"},
    {"cc", "Criterion Collection"},  {"criterion", "Criterion Collection"},
    {"4k", "4K Edition"},            {"uhd", "4K Edition"},
    {"bd", "Blu-ray Edition"},       {"blu", "Blu-ray Edition"},
    {"bluray", "Blu-ray Edition"},   {"hdr", "HDR Edition"},
    {"hdr10", "HDR Edition"},        {"dolby", "HDR Edition"},
    {"dvd", "DVD Edition"},          {"web", "Web Edition"},
    {"imax", "IMAX Edition"},        {"gold", "Gold Edition"},
    {"hdtv", "HDTV Edition"},        {"uncut", "Extended Edition"},
    {"extended", "Extended Edition"}, {"atmos", "Dolby Atmos Edition"},
    {"silver", "Silver Edition"},    {"unrated", "Unrated"},
    {"diamond", "Diamond Edition"},  {"restored", "Remastered"},
    {"remastered", "Remastered"},    {"platinum", "Platinum Edition"},
    {"steelbook", "Steelbook Edition"}, {"theatrical", "Theatrical Cut"},
};

// The inner text of the leftmost "<open>edition-…<close>" tag with at least one character.
std::optional<std::string_view> edition_tag(std::string_view path, char open, char close) {
  const std::string marker = std::string(1, open) + "edition-";
  std::size_t from = 0;
  while (true) {
    const std::size_t at = path.find(marker, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t inner = at + marker.size();
    const std::size_t end = path.find(close, inner);
    if (end == std::string_view::npos) return std::nullopt;
    if (end > inner) return path.substr(inner, end - inner);
    from = at + 1;
  }
}

std::vector<std::string_view> edition_words(std::string_view tag) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < tag.size()) {
    const std::size_t end = tag.find_first_of(", \t", i);
    const std::size_t stop = end == std::string_view::npos ? tag.size() : end;
    if (stop > i) words.push_back(tag.substr(i, stop - i));
    i = stop + 1;
  }
  return words;
}

// The edition text of the path's first tag that names at least one word, or "" when none does.
std::string edition_text(std::string_view file_path) {
  std::vector<std::string_view> words;
  for (auto [open, close] : {std::pair{'{', '}'}, std::pair{'(', ')'}, std::pair{'[', ']'}}) {
    if (auto tag = edition_tag(file_path, open, close)) {
      words = edition_words(*tag);
      if (!words.empty()) break;
    }
  }
  std::vector<std::string> texts;
  for (std::string_view word : words) {
    const std::string lower = to_lower_full(word);
    std::string text(word);
    for (const auto& [alias, edition] : kEditionAliases) {
      if (lower == alias) {
        text = edition;
        break;
      }
    }
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
  }
  std::string joined;
  for (const auto& t : texts) {
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  return joined;
}

void add_edition(std::string& name, std::string_view file_path, const std::string& dotted_ext) {
  const std::string edition = edition_text(file_path);
  if (edition.empty()) return;
  const std::string lower_name = to_lower_full(name);
  if (lower_name.find("{edition-") != std::string::npos || lower_name.find(to_lower_full(edition)) != std::string::npos) {
    return;
  }
  const std::size_t at = dotted_ext.empty() ? std::string::npos : name.rfind(dotted_ext);
  name.insert(at == std::string::npos ? name.size() : at, " " + edition);
}

std::string year_suffix(const std::optional<std::int32_t>& year) {
  return year ? " (" + std::to_string(*year) + ")" : std::string();
}

std::string alpha_range(std::string_view title) {
  const char c = title.empty() ? 'A' : title.front();
  static constexpr std::array<std::string_view, 8> kRanges = {"A-C", "D-F", "G-I", "J-L", "M-O", "P-R", "S-U", "V-Z"};
  if (c < 'A' || c > 'Z') return "Other";
  const int index = c >= 'V' ? 7 : (c - 'A') / 3;
  return std::string(kRanges[static_cast<std::size_t>(index)]);
}

// The grouping folder the settings ask for, or none.
std::optional<std::string> grouping_folder(const MovieItem& item, std::string_view structure) {
  const std::string titled = "/" + item.title + year_suffix(item.year);
  if (structure == "alpha") {
    const std::string_view first = first_character(item.title);
    return (first.empty() ? std::string("A") : to_upper_full(first)) + titled;
  }
  if (structure == "genre") return (item.genres.empty() ? std::string("Movies") : item.genres.front()) + titled;
  if (structure == "year_decade") {
    if (!item.year) return std::string("Undated");
    const std::int64_t decade = static_cast<std::int64_t>(*item.year) / 10 * 10;
    return std::to_string(decade) + "-" + std::to_string(decade + 9) + "/" + item.title;
  }
  if (structure == "alpha_ranges") return alpha_range(item.title) + titled;
  return std::nullopt;
}

bool only_dots_or_empty(std::string_view text) { return text.find_first_not_of('.') == std::string_view::npos; }

}  // namespace

std::string safe_folder_name(std::string_view title) {
  return std::string(trim_white_space(replace_forbidden_chars(strip_control_chars(title), ' ')));
}

std::string rewrite_path_segments(std::string_view folder, std::int32_t year) {
  const std::string marker = std::to_string(year) + " -";
  std::size_t start = 0;
  while (start <= folder.size()) {
    const std::size_t slash = folder.find('/', start);
    const std::string_view segment = folder.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (segment.starts_with(marker)) return std::string(folder);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const std::size_t slash = folder.find('/');
  const std::string_view rest = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  return std::to_string(year) + " - " + std::string(rest);
}

Result<RenameOperation> build_movie_destination(const MovieItem& item, std::string_view name_template,
                                                const nlohmann::json& settings) {
  const TemplateValues values =
      item_template_values(item.title, item.year, item.imdb_id, item.tmdb_id, item.tvdb_id);

  std::string name = render_name_template(name_template, values);
  const std::string dotted_ext = dotted_extension(item.file_path);
  if (!name.ends_with(dotted_ext)) name += dotted_ext;
  add_edition(name, item.file_path, dotted_ext);

  if (!has_section(settings, "movies")) return fail(kMissingMovieSettings);

  const bool collections_on = switch_not_false(settings, {"movies", "collections", "enabled"}) &&
                              text_or(settings, {"movies", "collections", "mode"}, "always") == "always";
  if (collections_on && item.collection) {
    const std::string format = text_or(settings, {"movies", "collections", "format"}, "{collection}");
    const std::string folder = render_name_template(format, TemplateValues{{"collection", *item.collection}});
    if (!folder.empty()) {
      const bool has_folders = name.find('/') != std::string::npos;
      name = folder + "/" + (has_folders ? std::string(path_file_name_any(name)) : name);
    }
  }

  const std::string structure = text_or(settings, {"movies", "folderStructure"}, "none");
  if (auto folder = grouping_folder(item, structure)) {
    if (text_or(settings, {"movies", "chronologicalPrefix"}, "none") == "year" && item.year) {
      *folder = rewrite_path_segments(*folder, *item.year);
    }
    name = *folder + "/" + name;
  } else if (switch_not_false(settings, {"movies", "ownFolderPerMovie"}) && name.find('/') == std::string::npos) {
    // A title with nothing left for a folder name keeps the file in the library folder.
    const std::string own = safe_folder_name(item.title);
    if (!only_dots_or_empty(own)) name = own + "/" + name;
  }

  return proposed_rename(item.file_path, name, settings, "movie_" + item.rating_key);
}

namespace {

// A root in Windows form ("D:\Media", "\\nas\share") compares without ASCII letter case.
bool is_windows_root(std::string_view root) {
  const bool drive = root.size() >= 2 && ((root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z')) &&
                     root[1] == ':';
  return drive || root.starts_with("\\\\");
}

std::string forward_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// How much of `path` the deepest library root that holds it covers (0 when none does). A root
// holds a path only where it ends at a piece of it, however either is spelled.
std::size_t covered_by_roots(std::string_view path, const std::vector<std::string>& roots) {
  std::optional<std::size_t> best_rest;
  for (const std::string& entry : roots) {
    const PathRules rules = is_windows_root(entry) ? PathRules::Windows : PathRules::Local;
    auto rest = path_below_root(path, forward_slashes(entry), rules);
    if (rest && (!best_rest || rest->size() < *best_rest)) best_rest = rest->size();
  }
  return best_rest ? path.size() - *best_rest : 0;
}

// A folder or file name that must not climb or stand still ("." and ".." become "_") and holds
// no control character (one made only of them becomes "_" too).
std::string plain_piece(std::string_view piece) {
  std::string plain = strip_control_chars(piece);
  return plain == "." || plain == ".." || (plain.empty() && !piece.empty()) ? std::string("_") : plain;
}

// A piece of the page's name with "\" made harmless: only a "/" written in the template makes a
// folder (field values reach us with theirs already replaced).
std::string name_piece(std::string_view piece) {
  std::string out = plain_piece(piece);
  std::replace(out.begin(), out.end(), '\\', '_');
  return out;
}

// Letters and digits only, in lower case: how a folder name is compared with a title.
std::string folded_for_comparison(std::string_view text) {
  std::string out;
  for (char c : to_lower_full(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// A folder that is the movie's own: its name begins with the movie's title, letter case and
// punctuation ignored ("Inception (2010)" and "inception" are Inception's; "I-L" is not).
bool is_movie_folder(std::string_view folder, std::string_view title) {
  const std::string wanted = folded_for_comparison(title);
  return !wanted.empty() && folded_for_comparison(folder).starts_with(wanted);
}

}  // namespace

Result<std::vector<MovieDestination>> compute_movie_destinations(const MovieDestinationRequest& request) {
  if (!has_section(request.settings, "movies")) return fail(kMissingMovieSettings);
  const bool own_folder = switch_not_false(request.settings, {"movies", "ownFolderPerMovie"});
  std::vector<MovieDestination> out;
  out.reserve(request.items.size());
  for (const MovieDestinationItem& item : request.items) {
    const std::string path = forward_slashes(item.original_path);
    const std::size_t root = covered_by_roots(path, request.library_roots);
    const std::vector<std::string_view> pieces = split_path_pieces(std::string_view(path).substr(root));
    std::vector<std::string> folders;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) folders.push_back(plain_piece(pieces[i]));

    // The name the page rendered: a "/" of the template makes folders, and those folders are the
    // movie's own. They replace the folder the file sits in when that one is the movie's own;
    // grouping folders above it stay.
    std::vector<std::string> named;
    std::string_view base = item.base_name;
    while (!base.empty() && is_path_separator(base.front())) base.remove_prefix(1);
    while (!base.empty()) {
      const std::size_t slash = base.find('/');
      const std::string_view piece = base.substr(0, slash);
      if (!piece.empty()) named.push_back(name_piece(piece));
      if (slash == std::string_view::npos) break;
      base.remove_prefix(slash + 1);
    }
    const std::string file_name = named.empty() ? std::string() : named.back();
    if (!named.empty()) named.pop_back();

    if (!named.empty()) {
      if (!folders.empty() && is_movie_folder(folders.back(), item.title)) folders.pop_back();
      folders.insert(folders.end(), named.begin(), named.end());
    } else if (folders.empty() && own_folder) {
      const std::string folder = safe_folder_name(item.title);
      if (!only_dots_or_empty(folder)) folders.push_back(folder);
    }
    std::string proposed;
    for (const std::string& folder : folders) proposed += folder + "/";
    out.push_back(MovieDestination{item.rating_key, proposed + file_name});
  }
  return out;
}

}  // namespace kestrova
