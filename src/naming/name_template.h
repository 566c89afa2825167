#pragma once
// Naming templates such as "{title}[ ({year})]{ext}": keys in braces are replaced by values
// ("{season:02}" pads an integer with zeros), and a bracketed section disappears when, with its
// keys replaced, it holds no ASCII letter or digit. A pure text function with no error result.
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrova {

// Keys compare exactly; an absent key and an empty value both render as nothing.
using TemplateValues = std::unordered_map<std::string, std::string>;

std::string render_name_template(std::string_view template_text, const TemplateValues& values);

}  // namespace kestrova
