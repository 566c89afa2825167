#pragma once
// Reading a record in tests: "OK" or the reader's error text.
#include <string>
#include <string_view>

#include "core/json_text.h"
#include "core/record_reader.h"

namespace kestrova::testing {

// From the parsed value of `text`, as a command argument is read (keys in sorted order).
template <class T>
std::string record_from_value(std::string_view text) {
  auto value = parse_json_document(text);
  if (!value) return "bad fixture: " + value.error();
  auto r = json::read_from_value<T>(*value);
  return r ? "OK" : r.error();
}

// From the text itself, as a file is read (written order, positions).
template <class T>
std::string record_from_text(std::string_view text) {
  auto r = json::read_from_text<T>(text);
  return r ? "OK" : r.error();
}

}  // namespace kestrova::testing
