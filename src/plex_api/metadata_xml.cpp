#include "plex_api/metadata_xml.h"

#include <array>
#include <optional>

#include "core/number_text.h"
#include "core/xml_reader.h"

namespace kestrova::plex {
namespace {

constexpr std::array<std::string_view, 15> kTextFields = {
    "ratingKey", "title",  "edition", "editionTitle", "genre",   "contentRating", "studio",          "director",
    "writer",    "country", "tagline", "summary",      "guid", "grandparentTitle", "parentTitle"};
constexpr std::array<std::string_view, 3> kNumberFields = {"year", "index", "parentIndex"};

struct OpenItem {
  nlohmann::json fields = nlohmann::json::object();
  nlohmann::json files = nlohmann::json::array();
};

bool is_field(std::string_view name, const auto& names) {
  for (auto n : names) {
    if (n == name) return true;
  }
  return false;
}

// The item of one `Video` tag, from its attributes (the reader has left out malformed ones and
// repeats).
OpenItem item_from(const xml::PullReader& reader) {
  OpenItem item;
  for (const auto& a : reader.attributes()) {
    if (is_field(a.name, kTextFields)) {
      item.fields[std::string(a.name)] = xml::decode_entities(a.raw_value).value_or(std::string());
    } else if (is_field(a.name, kNumberFields)) {
      if (auto text = xml::decode_entities(a.raw_value)) {
        if (auto number = parse_int64(*text)) item.fields[std::string(a.name)] = *number;
      }
    }
  }
  return item;
}

nlohmann::json finish(OpenItem item) {
  nlohmann::json out = std::move(item.fields);
  if (!out.contains("title")) out["title"] = "";
  if (item.files.empty()) {
    out["Media"] = nlohmann::json::array();
  } else {
    out["Media"] = nlohmann::json::array({nlohmann::json{{"Part", std::move(item.files)}}});
  }
  return out;
}

}  // namespace

nlohmann::json parse_metadata_xml(std::string_view text) {
  nlohmann::json items = nlohmann::json::array();
  std::optional<OpenItem> open;
  xml::PullReader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || *event == xml::Event::End) break;
    bool tag = *event == xml::Event::StartTag || *event == xml::Event::EmptyTag;
    if (tag && reader.name() == "Video") {
      if (*event == xml::Event::StartTag) open = item_from(reader);
      else items.push_back(finish(item_from(reader)));
    } else if (*event == xml::Event::EndTag && reader.name() == "Video") {
      if (open) items.push_back(finish(std::move(*open)));
      open.reset();
    } else if (tag && open && reader.name() == "Part") {
      if (auto file = reader.attribute("file")) open->files.push_back(nlohmann::json{{"file", std::move(*file)}});
    }
  }
  return nlohmann::json{{"MediaContainer", nlohmann::json{{"Metadata", std::move(items)}}}};
}

}  // namespace kestrova::plex
