#pragma once
// Naming templates such as "{title}[ ({year})]{ext}": keys in braces are replaced by values
// ("{season:02}" pads an integer with zeros), and a bracketed section disappears when, with its
// keys replaced, it holds no ASCII letter or digit. A pure text function with no error result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrova {

// Keys compare exactly; an absent key and an empty value both render as nothing.
using TemplateValues = std::unordered_map<std::string, std::string>;

std::string render_name_template(std::string_view template_text, const TemplateValues& values);

// The values every media item offers: "title", "year" (decimal, or empty), "imdb", "tmdb", "tvdb"
// (empty when absent) and "ids" ("imdb:…,tmdb:…,tvdb:…" of the present ones).
TemplateValues item_template_values(const std::string& title, const std::optional<std::int32_t>& year,
                                    const std::optional<std::string>& imdb_id,
                                    const std::optional<std::string>& tmdb_id,
                                    const std::optional<std::string>& tvdb_id);

}  // namespace kestrova
