#include "core/server_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include <simdjson.h>

#include "core/json_source.h"

namespace kestrova {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

struct Member {
  std::string_view key;
  std::size_t order;  // place in the text: of two equal keys the later counts
  element value;
};

// Ascending byte order of the keys (std::string's order, as nlohmann's objects keep them), then
// the order in the text. Keys mostly differ in their first byte.
bool goes_before(const Member& a, const Member& b) {
  if (!a.key.empty() && !b.key.empty() && a.key[0] != b.key[0]) {
    return static_cast<unsigned char>(a.key[0]) < static_cast<unsigned char>(b.key[0]);
  }
  if (int c = a.key.compare(b.key); c != 0) return c < 0;
  return a.order < b.order;
}

// Writes the compact form exactly as nlohmann's writer does for the same value (the strict
// reader's tree): the page must not see a different text depending on which reader ran. The text
// grows in large steps and is written through a pointer; `finish` cuts it to what was written.
class AnswerWriter {
 public:
  AnswerWriter(std::string& out, std::size_t expected) : out_(out), members_(json::kMaxNesting + 1) {
    grow(expected);
  }

  void finish() { out_.resize(used_); }

  void write(element value, std::size_t depth) {
    switch (value.type()) {
      case element_type::OBJECT: return write_object(value.get_object().value_unsafe(), depth);
      case element_type::ARRAY: {
        const simdjson::dom::array items = value.get_array().value_unsafe();
        put('[');
        bool first = true;
        for (element item : items) {
          if (!first) put(',');
          first = false;
          write(item, depth + 1);
        }
        put(']');
        return;
      }
      case element_type::STRING: return write_string(value.get_string().value_unsafe());
      case element_type::INT64: return write_number(value.get_int64().value_unsafe());
      case element_type::UINT64: return write_number(value.get_uint64().value_unsafe());
      case element_type::DOUBLE: return write_double(value.get_double().value_unsafe());
      case element_type::BOOL: return value.get_bool().value_unsafe() ? put("true") : put("false");
      case element_type::NULL_VALUE: return put("null");
    }
  }

 private:
  // Room for `n` more bytes; the string grows without being filled first.
  char* room(std::size_t n) {
    if (used_ + n > out_.size()) grow(std::max(out_.size() * 2, used_ + n));
    return out_.data() + used_;
  }
  void grow(std::size_t size) {
    out_.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }

  void write_object(simdjson::dom::object object, std::size_t depth) {
    // One list per depth, kept for the next object at that depth: no allocation per object.
    std::vector<Member>& members = members_[depth];
    members.clear();
    std::size_t order = 0;
    for (simdjson::dom::key_value_pair field : object) members.push_back({field.key, order++, field.value});
    std::sort(members.begin(), members.end(), goes_before);
    put('{');
    bool first = true;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
      if (!first) put(',');
      first = false;
      write_string(members[i].key);
      put(':');
      write(members[i].value, depth + 1);
    }
    put('}');
  }

  void write_string(std::string_view text) {
    char* const start = room(6 * text.size() + 2);  // every byte escaped as \u00XX at worst
    char* p = start;
    *p++ = '"';
    std::size_t i = 0;
    auto write_byte = [&](unsigned char byte) {
      const char escape = json::kStringEscapes[byte];
      if (escape == 0) {
        *p++ = static_cast<char>(byte);
        return;
      }
      *p++ = '\\';
      *p++ = escape;
      if (escape == 'u') {
        constexpr char kHex[] = "0123456789abcdef";
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[byte >> 4];
        *p++ = kHex[byte & 0xF];
      }
    };
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (!json::word_needs_escape(word)) {
        std::memcpy(p, &word, 8);
        p += 8;
        continue;
      }
      for (std::size_t k = i; k < i + 8; ++k) write_byte(static_cast<unsigned char>(text[k]));
    }
    for (; i < text.size(); ++i) write_byte(static_cast<unsigned char>(text[i]));
    *p++ = '"';
    used_ += static_cast<std::size_t>(p - start);
  }

  template <class Integer>
  void write_number(Integer value) {
    char* p = room(24);
    used_ += static_cast<std::size_t>(std::to_chars(p, p + 24, value).ptr - p);
  }

  void write_double(double value) {
    // nlohmann's own shortest form ("7.4", "1.0", "1e+20"), so both readers write one text.
    char* p = room(64);
    used_ += static_cast<std::size_t>(nlohmann::detail::to_chars(p, p + 64, value) - p);
  }

  std::string& out_;
  std::size_t used_ = 0;
  std::vector<std::vector<Member>> members_;
};

}  // namespace

Result<JsonText> read_server_json(std::string_view text) {
  simdjson::dom::parser parser;
  element root;
  if (parser.allocate(text.size(), json::kMaxNesting) == simdjson::SUCCESS &&
      parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
    JsonText answer;
    AnswerWriter writer(answer.text, text.size() + text.size() / 16 + 64);
    writer.write(root, 0);
    writer.finish();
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
