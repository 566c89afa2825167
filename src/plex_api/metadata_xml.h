#pragma once
// Media items from a server's XML answer, in the JSON shape the page reads from a JSON answer.
#include <string_view>

#include "core/json_text.h"

namespace kestrova::plex {

// {"MediaContainer":{"Metadata":[…]}} with one item per `Video` element, in the order the
// elements close (an empty-element `Video` at once), written compact as the reader meets the
// elements: no generic document in between. An item holds "title" (empty when the tag has none),
// "Media" ([] or [{"Part":[{"file":…},…]}], every `Part` file of the element in document order)
// and the tag's known attributes: texts as strings, "year", "index" and "parentIndex" as integers
// when they read as one; keys sorted. Never fails: whatever the reader cannot read ends the
// reading, and the item open at that point is dropped.
JsonText metadata_xml_json(std::string_view text);

}  // namespace kestrova::plex
