#pragma once
// Lenient reading of the page's settings as a rename request carries them: a member that is
// absent or of another JSON type takes its default.
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrova {

// The member at the end of `keys` (each step inside an object), or null when a step is missing.
inline const nlohmann::json* settings_member(const nlohmann::json& settings, std::initializer_list<std::string_view> keys) {
  const nlohmann::json* at = &settings;
  for (std::string_view key : keys) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// Whether the object has the member at all, of any JSON type (null included).
inline bool has_section(const nlohmann::json& settings, std::string_view key) {
  return settings.is_object() && settings.contains(key);
}

// A switch that is on unless it is the JSON value false.
inline bool switch_not_false(const nlohmann::json& settings, std::initializer_list<std::string_view> keys) {
  const nlohmann::json* v = settings_member(settings, keys);
  return !(v && v->is_boolean() && !v->get<bool>());
}

// A switch that is on only when it is the JSON value true.
inline bool switch_true(const nlohmann::json& settings, std::initializer_list<std::string_view> keys) {
  const nlohmann::json* v = settings_member(settings, keys);
  return v && v->is_boolean() && v->get<bool>();
}

// A text member, or `fallback` when it is absent or not a text.
inline std::string text_or(const nlohmann::json& settings, std::initializer_list<std::string_view> keys,
                           std::string_view fallback) {
  const nlohmann::json* v = settings_member(settings, keys);
  return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

}  // namespace kestrova
