#pragma once
// A server's library sections and their root folders (the server folders that hold each
// section's files), read from the server's JSON or XML answers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/record_reader.h"

namespace kestrova::plex {

struct LibrarySection {
  std::string key;    // never empty
  std::string type;   // may be empty
  std::string title;  // never empty
  std::vector<std::string> roots;
};

// A section from one JSON entry of "Directory": its string members "key", "type" and "title"
// (a missing or non-string member reads as empty), no roots; none when key or title is empty.
std::optional<LibrarySection> section_from_json_entry(const nlohmann::json& entry);

// The sections of MediaContainer.Directory when that is an array; empty otherwise.
std::vector<LibrarySection> sections_from_directory_array(const nlohmann::json& answer);

// The non-empty "path" strings of an entry's "Location": an array of objects, or one object.
std::vector<std::string> location_paths_from_json(const nlohmann::json& entry);

// The root paths of every MediaContainer.Directory entry (an array, or one entry); none when the
// answer has no MediaContainer.Directory.
std::optional<std::vector<std::string>> section_roots_from_json(const nlohmann::json& answer);

// The "path" of every `Location` start tag inside a `Directory` element and of every
// empty-element `Location` wherever it stands; empty paths left out. Stops at the first fault.
std::vector<std::string> parse_section_roots_xml(std::string_view text);

// The sections of an XML library list: a `Directory` element with its `Location` children as
// roots, an empty-element `Directory` with none. Sections without key or title are left out; a
// fault ends the reading with the sections read before it.
std::vector<LibrarySection> parse_library_sections_xml(std::string_view text);

// The simpler reading of the blocking fallback: one section per `Directory` start tag (an
// empty-element one makes none), no roots.
std::vector<LibrarySection> parse_directory_start_tags_xml(std::string_view text);

}  // namespace kestrova::plex

namespace kestrova::json {
template <>
struct RecordTraits<plex::LibrarySection> {
  static constexpr std::string_view name = "LibrarySection";
  static constexpr bool short_array_ok = false;
  static const std::vector<Field<plex::LibrarySection>>& fields();
};
}  // namespace kestrova::json
