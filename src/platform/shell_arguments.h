#pragma once
// Reading the arguments of a shell operation leniently: a member that is absent or of another
// JSON type counts as not given (the operation then uses its default or refuses).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::platform {

inline std::optional<std::string> text_argument(const nlohmann::json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline bool flag_argument(const nlohmann::json& arguments, const char* key) {
  if (!arguments.is_object()) return false;
  auto it = arguments.find(key);
  return it != arguments.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace kestrova::platform
