#pragma once
// A media server's JSON answer, read and written straight back as the page's answer text.
//
// Why not the strict reader: a section's answer runs to many megabytes, and reading it into a
// tree and writing that tree again cost more than the page can wait for. simdjson reads it (at
// gigabytes per second) and the text is written from simdjson's document without a tree of our
// own. Files the program reads as records keep the strict reader (`parse_json_document`).
#include <string_view>

#include "core/json_text.h"
#include "core/result.h"

namespace kestrova {

// One whole JSON document as the compact text `to_compact_json` writes of
// `parse_json_document`'s value: object keys in ascending byte order, a key given twice counts
// with its last value, integers as written, other numbers in the shortest form that reads back
// the same, strings escaped only where JSON needs it. Faults are the strict reader's, word for
// word ("trailing characters at line 1 column 9", "recursion limit exceeded …", "stream did not
// contain valid UTF-8"), and nesting beyond `json::kMaxNesting` is refused the same way.
Result<JsonText> read_server_json(std::string_view text);

}  // namespace kestrova
