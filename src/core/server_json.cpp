#include "core/server_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include <simdjson.h>

#include "core/json_source.h"

namespace kestrova {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// What follows the backslash for a byte that JSON does not allow bare in a string ('u': \u00XX).
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

struct Member {
  std::string_view key;
  std::size_t order;  // place in the text: of two equal keys the later counts
  element value;
};

// Writes the compact form exactly as nlohmann's writer does for the same value (the strict
// reader's tree): the page must not see a different text depending on which reader ran.
class AnswerWriter {
 public:
  explicit AnswerWriter(std::string& out) : out_(out), members_(json::kMaxNesting + 1) {}

  void write(element value, std::size_t depth) {
    switch (value.type()) {
      case element_type::OBJECT: return write_object(value.get_object().value_unsafe(), depth);
      case element_type::ARRAY: {
        const simdjson::dom::array items = value.get_array().value_unsafe();
        out_ += '[';
        bool first = true;
        for (element item : items) {
          if (!first) out_ += ',';
          first = false;
          write(item, depth + 1);
        }
        out_ += ']';
        return;
      }
      case element_type::STRING: return write_string(value.get_string().value_unsafe());
      case element_type::INT64: return write_number(value.get_int64().value_unsafe());
      case element_type::UINT64: return write_number(value.get_uint64().value_unsafe());
      case element_type::DOUBLE: return write_double(value.get_double().value_unsafe());
      case element_type::BOOL: out_ += value.get_bool().value_unsafe() ? "true" : "false"; return;
      case element_type::NULL_VALUE: out_ += "null"; return;
    }
  }

 private:
  void write_object(simdjson::dom::object object, std::size_t depth) {
    // One list per depth, kept for the next object at that depth: no allocation per object.
    std::vector<Member>& members = members_[depth];
    members.clear();
    std::size_t order = 0;
    for (simdjson::dom::key_value_pair field : object) members.push_back({field.key, order++, field.value});
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
    out_ += '{';
    bool first = true;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
      if (!first) out_ += ',';
      first = false;
      write_string(members[i].key);
      out_ += ':';
      write(members[i].value, depth + 1);
    }
    out_ += '}';
  }

  void write_string(std::string_view text) {
    out_ += '"';
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      const char escape = kEscape[byte];
      if (escape == 0) continue;
      out_.append(text.data() + copied, i - copied);
      copied = i + 1;
      out_ += '\\';
      out_ += escape;
      if (escape == 'u') {
        constexpr char kHex[] = "0123456789abcdef";
        out_ += "00";
        out_ += kHex[byte >> 4];
        out_ += kHex[byte & 0xF];
      }
    }
    out_.append(text.data() + copied, text.size() - copied);
    out_ += '"';
  }

  template <class Integer>
  void write_number(Integer value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out_.append(buffer, end);
  }

  void write_double(double value) {
    // nlohmann's own shortest form ("7.4", "1.0", "1e+20"), so both readers write one text.
    char buffer[64];
    char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, end);
  }

  std::string& out_;
  std::vector<std::vector<Member>> members_;
};

}  // namespace

Result<JsonText> read_server_json(std::string_view text) {
  simdjson::dom::parser parser;
  element root;
  if (parser.allocate(text.size(), json::kMaxNesting) == simdjson::SUCCESS &&
      parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
    JsonText answer;
    answer.text.reserve(text.size() + text.size() / 16 + 16);
    AnswerWriter(answer.text).write(root, 0);
    return answer;
  }
  // Whatever simdjson refuses is read again by the strict reader: its fault text is the one the
  // user reads everywhere else, and an integer beyond 64 bits, which simdjson refuses, is a
  // number there (written as a double).
  auto value = parse_json_document(text);
  if (!value) return fail(value.error());
  return JsonText{to_compact_json(*value)};
}

}  // namespace kestrova
