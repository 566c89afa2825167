/*
 * Turns a media server's library answers into LibrarySection values and root-folder lists, from
 * either a parsed JSON document or raw XML text. The JSON helpers reach MediaContainer.Directory
 * through directory_of and read text members through string_member, so a wrong type anywhere reads
 * as absent instead of throwing. The XML readers take one xml::PullReader event at a time and stop
 * at End or at the first event the reader cannot give, keeping what they gathered. Both paths
 * share one filter, usable: a section needs a key and a title.
 */
#include "plex_api/library_sections.h"

#include "core/xml_reader.h"

namespace kestrova::plex {
namespace {

// Reads a string member without throwing: a non-object, a missing name or a non-string value (say
// the number 7) all give an empty string, which callers treat as absent.
std::string string_member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer refers into `answer`, so it is valid only while that document lives; a Directory of
// any JSON type is returned, and the caller checks the type.
const nlohmann::json* directory_of(const nlohmann::json& answer) {
  if (!answer.is_object()) return nullptr;
  auto container = answer.find("MediaContainer");
  if (container == answer.end() || !container->is_object()) return nullptr;
  auto directory = container->find("Directory");
  return directory == container->end() ? nullptr : &*directory;
}

// Missing or empty paths are dropped here, so every root gathered from JSON is non-empty.
void append_path(std::vector<std::string>& paths, const nlohmann::json& location) {
  std::string path = string_member(location, "path");
  if (!path.empty()) paths.push_back(std::move(path));
}

// The attributes "key", "type" and "title" of the reader's current tag, decoded.
LibrarySection section_from_tag(const xml::PullReader& reader) {
  return LibrarySection{reader.attribute("key").value_or(""), reader.attribute("type").value_or(""),
                        reader.attribute("title").value_or(""), {}};
}

// The type is not checked, so a section with an empty type still passes.
bool usable(const LibrarySection& s) { return !s.key.empty() && !s.title.empty(); }

}  // namespace

std::optional<LibrarySection> section_from_json_entry(const nlohmann::json& entry) {
  LibrarySection s{string_member(entry, "key"), string_member(entry, "type"), string_member(entry, "title"), {}};
  if (!usable(s)) return std::nullopt;
  return s;
}

std::vector<LibrarySection> sections_from_directory_array(const nlohmann::json& answer) {
  std::vector<LibrarySection> out;
  const nlohmann::json* directory = directory_of(answer);
  if (!directory || !directory->is_array()) return out;
  for (const auto& entry : *directory) {
    if (auto s = section_from_json_entry(entry)) out.push_back(std::move(*s));
  }
  return out;
}

std::vector<std::string> location_paths_from_json(const nlohmann::json& entry) {
  std::vector<std::string> paths;
  if (!entry.is_object()) return paths;
  auto location = entry.find("Location");
  if (location == entry.end()) return paths;
  if (location->is_array()) {
    for (const auto& element : *location) append_path(paths, element);
  } else if (location->is_object()) {
    append_path(paths, *location);
  }
  return paths;
}

// Keeps "no Directory" (nullopt) apart from "a Directory with no locations" (an engaged empty
// list), so a caller can tell an unrecognised answer from a section without roots.
std::optional<std::vector<std::string>> section_roots_from_json(const nlohmann::json& answer) {
  const nlohmann::json* directory = directory_of(answer);
  if (!directory) return std::nullopt;
  std::vector<std::string> paths;
  auto add = [&](const nlohmann::json& entry) {
    auto more = location_paths_from_json(entry);
    paths.insert(paths.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  if (directory->is_array()) {
    for (const auto& entry : *directory) add(entry);
  } else {
    // A single Directory object is read as one entry; a scalar Directory yields no paths, because
    // location_paths_from_json needs an object.
    add(*directory);
  }
  return paths;
}

std::vector<std::string> parse_section_roots_xml(std::string_view text) {
  std::vector<std::string> paths;
  bool inside_directory = false;
  xml::PullReader reader(text);
  // The loop ends on End or when next() gives no event, so a malformed document returns the paths
  // found before the fault.
  for (auto event = reader.next(); event && *event != xml::Event::End; event = reader.next()) {
    if (*event == xml::Event::StartTag && reader.name() == "Directory") {
      inside_directory = true;
    } else if (*event == xml::Event::EndTag && reader.name() == "Directory") {
      inside_directory = false;
    } else if (reader.name() == "Location" &&
               ((*event == xml::Event::StartTag && inside_directory) || *event == xml::Event::EmptyTag)) {
      // Reached for a Location start tag only while inside a Directory, but for an empty-element
      // Location anywhere.
      std::string path = reader.attribute("path").value_or("");
      if (!path.empty()) paths.push_back(std::move(path));
    }
  }
  return paths;
}

std::vector<LibrarySection> parse_library_sections_xml(std::string_view text) {
  std::vector<LibrarySection> sections;
  std::optional<LibrarySection> current;  // set inside a `Directory` element
  xml::PullReader reader(text);
  for (auto event = reader.next(); event && *event != xml::Event::End; event = reader.next()) {
    if (*event == xml::Event::EndTag) {
      if (reader.name() != "Directory") continue;
      // Only a closing Directory tag commits the section, so a Directory still open when reading
      // stops is lost.
      if (current && usable(*current)) sections.push_back(std::move(*current));
      current.reset();
      continue;
    }
    if (*event != xml::Event::StartTag && *event != xml::Event::EmptyTag) continue;
    if (reader.name() == "Directory") {
      if (*event == xml::Event::StartTag) {
        // A start tag opens a section, which collects the following Location roots until its end
        // tag.
        current = section_from_tag(reader);
      } else if (auto s = section_from_tag(reader); usable(s)) {
        sections.push_back(std::move(s));
      }
    } else if (reader.name() == "Location" && current) {
      std::string path = reader.attribute("path").value_or("");
      if (!path.empty()) current->roots.push_back(std::move(path));
    }
  }
  return sections;
}

std::vector<LibrarySection> parse_directory_start_tags_xml(std::string_view text) {
  std::vector<LibrarySection> sections;
  xml::PullReader reader(text);
  for (auto event = reader.next(); event && *event != xml::Event::End; event = reader.next()) {
    // Only start tags count, so an empty-element Directory gives nothing, and Location tags are
    // never read.
    if (*event != xml::Event::StartTag || reader.name() != "Directory") continue;
    if (auto s = section_from_tag(reader); usable(s)) sections.push_back(std::move(s));
  }
  return sections;
}

}  // namespace kestrova::plex

namespace kestrova::json {

const std::vector<Field<plex::LibrarySection>>& RecordTraits<plex::LibrarySection>::fields() {
  // Built once, on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<Field<plex::LibrarySection>> f = {
      field("key", &plex::LibrarySection::key),
      field("type", &plex::LibrarySection::type),
      field("title", &plex::LibrarySection::title),
      field("roots", &plex::LibrarySection::roots),
  };
  return f;
}

}  // namespace kestrova::json
