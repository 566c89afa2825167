#include "plex_api/metadata_xml.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/xml_reader.h"

namespace kestrova::plex {
namespace {

struct KnownField {
  std::string_view name;
  bool number;  // written as an integer when it reads as one, else left out
};

// The known attributes in the order an item writes them: sorted by name, as the page has always
// received them ("Media" comes before all of them).
constexpr std::array<KnownField, 18> kFields = {{
    {"contentRating", false}, {"country", false},   {"director", false},         {"edition", false},
    {"editionTitle", false},  {"genre", false},     {"grandparentTitle", false}, {"guid", false},
    {"index", true},          {"parentIndex", true}, {"parentTitle", false},     {"ratingKey", false},
    {"studio", false},        {"summary", false},   {"tagline", false},          {"title", false},
    {"writer", false},        {"year", true},
}};
static_assert(std::is_sorted(kFields.begin(), kFields.end(),
                             [](const KnownField& a, const KnownField& b) { return a.name < b.name; }));
static_assert(std::string_view("Media") < kFields.front().name);

std::optional<std::size_t> field_index(std::string_view name) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].name == name) return i;
  }
  return std::nullopt;
}

// One `Video` tag's values, already in their written form (a number's digits, a text decoded).
struct OpenItem {
  std::array<std::optional<std::string>, kFields.size()> values;
  std::vector<std::string> files;
};

// The item of one `Video` tag, from its attributes (the reader has left out malformed ones and
// repeats).
OpenItem item_from(const xml::PullReader& reader) {
  OpenItem item;
  for (const auto& a : reader.attributes()) {
    const auto i = field_index(a.name);
    if (!i) continue;
    if (!kFields[*i].number) {
      item.values[*i] = xml::decode_entities(a.raw_value).value_or(std::string());
    } else if (auto text = xml::decode_entities(a.raw_value)) {
      if (auto number = parse_int64(*text)) item.values[*i] = std::to_string(*number);
    }
  }
  return item;
}

void append_item(std::string& out, const OpenItem& item) {
  out += R"({"Media":)";
  if (item.files.empty()) {
    out += "[]";
  } else {
    out += R"([{"Part":[)";
    for (std::size_t f = 0; f < item.files.size(); ++f) {
      out += f == 0 ? R"({"file":)" : R"(,{"file":)";
      append_json_string(out, item.files[f]);
      out += '}';
    }
    out += "]}]";
  }
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const bool is_title = kFields[i].name == "title";
    if (!item.values[i] && !is_title) continue;
    out += ",\"";
    out += kFields[i].name;
    out += "\":";
    const std::string& value = item.values[i] ? *item.values[i] : std::string();
    if (kFields[i].number) out += value;
    else append_json_string(out, value);
  }
  out += '}';
}

}  // namespace

JsonText metadata_xml_json(std::string_view text) {
  std::string out = R"({"MediaContainer":{"Metadata":[)";
  bool first = true;
  auto write = [&](const OpenItem& item) {
    if (!first) out += ',';
    first = false;
    append_item(out, item);
  };
  std::optional<OpenItem> open;
  xml::PullReader reader(text);
  while (true) {
    auto event = reader.next();
    if (!event || *event == xml::Event::End) break;
    bool tag = *event == xml::Event::StartTag || *event == xml::Event::EmptyTag;
    if (tag && reader.name() == "Video") {
      if (*event == xml::Event::StartTag) open = item_from(reader);
      else write(item_from(reader));
    } else if (*event == xml::Event::EndTag && reader.name() == "Video") {
      if (open) write(*open);
      open.reset();
    } else if (tag && open && reader.name() == "Part") {
      if (auto file = reader.attribute("file")) open->files.push_back(std::move(*file));
    }
  }
  out += "]}}";
  return JsonText{std::move(out)};
}

}  // namespace kestrova::plex
