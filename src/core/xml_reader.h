#pragma once
// A pull reader for the XML that media servers send. It reports one event at a time and builds
// no tree; names and raw values are views into the text, and the attribute list is reused from
// event to event.
//
// Why a reader of our own: the server answers are read by rules no XML library here gives
// together: an end tag must name the open element, an empty-element tag ("<a/>") is one event of
// its own (not a start and an end), text is trimmed, a malformed or repeated attribute is
// skipped while the rest of the tag is still read, and a value that holds an unknown entity
// reads as the empty text rather than failing the document.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kestrova::xml {

enum class Event {
  StartTag,  // <name …>
  EmptyTag,  // <name …/>
  EndTag,    // </name>
  Text,      // text between tags, trimmed at both ends; never empty; entities left as written
  CData,     // the content of <![CDATA[…]]>, as written
  End,       // the end of the text, with no element left open
};

struct Attribute {
  std::string_view name;
  std::string_view raw_value;  // as written between the quotes, entities not replaced
};

class PullReader {
 public:
  explicit PullReader(std::string_view text) : text_(text) {}

  // The next event. The XML declaration, processing instructions, comments (their content is
  // not checked) and the document type are passed over. Errors: markup that cannot be read, an
  // end tag that does not name the open element or comes with none open, text that ends inside
  // markup or with elements still open. After an error or the End every call answers the same.
  Result<Event> next();

  // The element's name as written, prefix included (tags only).
  std::string_view name() const { return name_; }
  // The trimmed text (Text) or the section's content (CData).
  std::string_view text() const { return text_value_; }
  // The attributes of the last start or empty-element tag, in document order. A malformed one
  // (no "=", a value without quotes, an unclosed quote) is left out, and so is every repeat of a
  // name after its first occurrence.
  const std::vector<Attribute>& attributes() const { return attributes_; }

  // The raw value of the attribute of that exact name, none when the tag has none.
  std::optional<std::string_view> raw_attribute(std::string_view name) const;
  // The same decoded (decode_entities); a value that cannot be decoded is the empty text.
  std::optional<std::string> attribute(std::string_view name) const;

 private:
  Result<Event> fail_at(std::size_t offset, std::string message);
  Result<Event> read_tag();
  bool skip_markup();  // false when the text ends inside the markup
  void read_attributes(std::string_view inside);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
  std::string_view name_;
  std::string_view text_value_;
  std::vector<Attribute> attributes_;
  std::optional<Result<Event>> final_;
};

// Replaces XML's five predefined entities (lt, gt, amp, apos, quot) and decimal and hexadecimal
// character references by their characters; nothing else changes. None when the text holds any
// other entity, an "&" with no ";" after it, or a reference to no character (0, a surrogate,
// beyond U+10FFFF).
std::optional<std::string> decode_entities(std::string_view raw);

}  // namespace kestrova::xml
