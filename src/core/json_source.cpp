/*
 * Reads JSON one value at a time through two sources with the same pull interface: TextSource
 * scans raw text and ValueSource walks an already built nlohmann::json tree, so a reader can
 * consume either alike. A reader calls peek_kind first, then take_scalar for a scalar; for a list
 * it calls begin_array, then has_next_element until it returns false, then end_array; for a map it
 * calls begin_object, then next_key until it returns none, reading each member's value before the
 * next key. skip_value and take_value consume a whole value. TextSource keeps its byte position,
 * its nesting depth and a stack of per-container "first item" flags, while ValueSource keeps a
 * stack of frames and a pointer to the value to be read next. TextSource's failure texts end with
 * a line and column, and describe() words values for messages.
 */
#include "core/json_source.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/json_text.h"

namespace kestrova::json {
namespace {

// Wraps the text in JSON quotes with escapes, so a message shows an odd string unambiguously.
std::string quote_for_message(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// Only the kind is set for Array and Object. A non-negative value stored as a signed integer lands
// in unsigned_value, matching kind_of, and the cast is exact because the value is not negative.
Scalar scalar_of(const nlohmann::json& value) {
  Scalar s;
  s.kind = kind_of(value);
  switch (s.kind) {
    case Kind::Bool: s.boolean = value.get<bool>(); break;
    case Kind::Signed: s.signed_value = value.get<std::int64_t>(); break;
    case Kind::Unsigned:
      s.unsigned_value = value.is_number_unsigned() ? value.get<std::uint64_t>()
                                                    : static_cast<std::uint64_t>(value.get<std::int64_t>());
      break;
    case Kind::Float: s.float_value = value.get<double>(); break;
    case Kind::String: s.text = value.get_ref<const std::string&>(); break;
    default: break;
  }
  return s;
}

// Inverse of scalar_of for scalars; the string is moved out of the by-value parameter. Container
// kinds have no scalar form and become null.
nlohmann::json value_of(Scalar s) {
  switch (s.kind) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return s.boolean;
    case Kind::Signed: return s.signed_value;
    case Kind::Unsigned: return s.unsigned_value;
    case Kind::Float: return s.float_value;
    case Kind::String: return std::move(s.text);
    default: return nullptr;
  }
}

}  // namespace

// Non-negative integers are Unsigned however the tree stores them, so 5 read from text and 5 built
// as a signed number report the same kind; only negatives are Signed.
Kind kind_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: return Kind::Bool;
    case nlohmann::json::value_t::number_integer:
      return value.get<std::int64_t>() < 0 ? Kind::Signed : Kind::Unsigned;
    case nlohmann::json::value_t::number_unsigned: return Kind::Unsigned;
    case nlohmann::json::value_t::number_float: return Kind::Float;
    case nlohmann::json::value_t::string: return Kind::String;
    case nlohmann::json::value_t::array: return Kind::Array;
    case nlohmann::json::value_t::object: return Kind::Object;
    default: return Kind::Null;
  }
}

// Prints the shortest digits that read back as the same double, in fixed notation, adding ".0"
// when there is no point so a float never reads as an integer: 1e20 gives
// "100000000000000000000.0" and 2.5 gives "2.5". The buffer holds the longest fixed form of any
// finite double.
std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// Words a value for error messages, e.g. "integer `7`", "floating point `3.0`" or a string in JSON
// quotes; containers are named without their content.
std::string describe(const Scalar& value) {
  switch (value.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Signed: return "integer `" + std::to_string(value.signed_value) + "`";
    case Kind::Unsigned: return "integer `" + std::to_string(value.unsigned_value) + "`";
    case Kind::Float: return "floating point `" + format_float(value.float_value) + "`";
    case Kind::String: return "string " + quote_for_message(value.text);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

std::string describe(Kind container_kind) {
  Scalar s;
  s.kind = container_kind;
  return describe(s);
}

std::string describe(const nlohmann::json& value) { return describe(scalar_of(value)); }

// ---------------------------------------------------------------------------------------------
// Text source. Positions: line counted from 1; the column is the number of bytes of that line
// up to and including the byte where reading stopped.

std::string TextSource::error_at(std::size_t offset, std::string message) const {
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return message + " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

std::string TextSource::error_here(std::string message) const { return error_at(pos_, std::move(message)); }

// Points one past pos_, so the column includes the unread byte that caused the failure; at end of
// input it is clamped to the text size.
std::string TextSource::error_peek(std::string message) const {
  return error_at(std::min(pos_ + 1, text_.size()), std::move(message));
}

std::string TextSource::error(std::string message) const { return error_here(std::move(message)); }

std::optional<unsigned char> TextSource::peek_byte() const {
  if (pos_ >= text_.size()) return std::nullopt;
  return static_cast<unsigned char>(text_[pos_]);
}

void TextSource::skip_whitespace() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

// Skips whitespace and classifies by the first byte without consuming it. Every number reports
// Float here; take_scalar gives the real kind.
Result<Kind> TextSource::peek_kind() {
  skip_whitespace();
  auto c = peek_byte();
  if (!c) return fail(error_peek("EOF while parsing a value"));
  switch (*c) {
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    case '-': return Kind::Float;  // refined by take_scalar; callers only need "a number"
    default:
      if (*c >= '0' && *c <= '9') return Kind::Float;
      return fail(error_peek("expected value"));
  }
}

// Matches the rest of a literal whose first byte was already consumed; a mismatch is reported
// after the wrong byte was consumed.
Result<void> TextSource::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a value"));
    char c = text_[pos_++];
    if (c != expected) return fail(error_here("expected ident"));
  }
  return {};
}

// Follows the JSON number grammar: an optional minus, no leading zeros, an optional fraction and
// exponent, each needing at least one digit. A number without fraction or exponent becomes
// Unsigned or Signed when it fits 64 bits; any other becomes Float.
Result<Scalar> TextSource::parse_number() {
  const std::size_t start = pos_;
  bool negative = false;
  if (text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  auto digit_at = [&](std::size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
  if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a value"));
  // For "-x" the bad byte is consumed so the column points at it.
  if (!digit_at(pos_)) {
    ++pos_;
    return fail(error_here("invalid number"));
  }
  // A leading zero must stand alone: "01" fails at the '1'.
  if (text_[pos_] == '0') {
    ++pos_;
    if (digit_at(pos_)) return fail(error_peek("invalid number"));
  } else {
    while (digit_at(pos_)) ++pos_;
  }
  bool is_float = false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (!digit_at(pos_)) {
      if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a value"));
      return fail(error_peek("invalid number"));
    }
    while (digit_at(pos_)) ++pos_;
    is_float = true;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digit_at(pos_)) {
      if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a value"));
      return fail(error_peek("invalid number"));
    }
    while (digit_at(pos_)) ++pos_;
    is_float = true;
  }
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  Scalar s;
  if (!is_float) {
    // "-9223372036854775809" does not fit int64, from_chars fails and it falls through to the
    // double path; likewise "18446744073709551616" (2^64) on the unsigned side becomes Float.
    if (negative) {
      std::int64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) {
        s.kind = v < 0 ? Kind::Signed : Kind::Unsigned;  // "-0" is zero
        s.signed_value = v;
        s.unsigned_value = 0;
        return s;
      }
    } else {
      std::uint64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) {
        s.kind = Kind::Unsigned;
        s.unsigned_value = v;
        return s;
      }
    }
  }
  double d = 0;
  auto res = std::from_chars(first, last, d);
  if (res.ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large has no double.
    if (std::isinf(std::strtod(std::string(first, last).c_str(), nullptr))) {
      return fail(error_here("number out of range"));
    }
    // "1e-400" becomes 0.0 and "-1e-400" keeps its sign as -0.0, while "1e400" has already failed
    // above.
    d = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc()) {
    return fail(error_here("invalid number"));
  }
  s.kind = Kind::Float;
  s.float_value = d;
  return s;
}

// Reads exactly four hex digits of either case, most significant first; four digits cannot exceed
// 0xFFFF.
Result<std::uint16_t> TextSource::parse_hex4() {
  std::uint16_t n = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a string"));
    char c = text_[pos_++];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return fail(error_here("invalid escape"));
    n = static_cast<std::uint16_t>(n * 16 + v);
  }
  return n;
}

// Expects pos_ on the opening quotation mark. Bytes from 0x20 up are copied unchanged; raw control
// bytes fail because JSON requires them escaped.
Result<std::string> TextSource::parse_string() {
  ++pos_;  // the opening quotation mark
  std::string out;
  while (true) {
    if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a string"));
    unsigned char c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '"') return out;
    if (c < 0x20) return fail(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a string"));
    char e = text_[pos_++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto first = parse_hex4();
        if (!first) return fail(first.error());
        std::uint32_t n = *first;
        // A low surrogate (DC00-DFFF) cannot start a pair, so it is rejected here.
        if (n >= 0xDC00 && n <= 0xDFFF) return fail(error_here("lone leading surrogate in hex escape"));
        if (n >= 0xD800 && n <= 0xDBFF) {
          if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a string"));
          if (text_[pos_++] != '\\') return fail(error_here("unexpected end of hex escape"));
          if (pos_ >= text_.size()) return fail(error_here("EOF while parsing a string"));
          if (text_[pos_++] != 'u') return fail(error_here("unexpected end of hex escape"));
          auto second = parse_hex4();
          if (!second) return fail(second.error());
          if (*second < 0xDC00 || *second > 0xDFFF) return fail(error_here("lone leading surrogate in hex escape"));
          n = (((n - 0xD800) << 10) | (*second - 0xDC00)) + 0x10000;
        }
        append_utf8(out, n);
        break;
      }
      default: return fail(error_here("invalid escape"));
    }
  }
}

// peek_kind has skipped whitespace and ruled out end of input, so text_[pos_] below is the value's
// first byte.
Result<Scalar> TextSource::take_scalar() {
  auto kind = peek_kind();
  if (!kind) return fail(kind.error());
  Scalar s;
  switch (text_[pos_]) {
    case 'n': {
      ++pos_;
      if (auto r = parse_ident("ull"); !r) return fail(r.error());
      s.kind = Kind::Null;
      return s;
    }
    case 't': {
      ++pos_;
      if (auto r = parse_ident("rue"); !r) return fail(r.error());
      s.kind = Kind::Bool;
      s.boolean = true;
      return s;
    }
    case 'f': {
      ++pos_;
      if (auto r = parse_ident("alse"); !r) return fail(r.error());
      s.kind = Kind::Bool;
      return s;
    }
    case '"': {
      auto str = parse_string();
      if (!str) return fail(str.error());
      s.kind = Kind::String;
      s.text = std::move(*str);
      return s;
    }
    case '[':
    case '{': return fail(error_here("expected value"));  // callers check the kind first
    default: return parse_number();
  }
}

Result<void> TextSource::begin_array() { return open_container(); }

// Shared by arrays and objects. When the closer is next it returns no byte and leaves the closer
// unread; otherwise it returns the next item's first byte, also unread. A container's first item
// needs no comma (its flag is cleared here); each later item needs one, and a closer right after a
// comma is a trailing comma.
Result<std::optional<unsigned char>> TextSource::next_item(char close, const char* missing_comma) {
  skip_whitespace();
  auto c = peek_byte();
  if (!c) return fail(error_peek(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object"));
  if (*c == close) return std::optional<unsigned char>{};
  if (first_.back()) {
    first_.back() = false;
    return c;
  }
  if (*c != ',') return fail(error_peek(missing_comma));
  ++pos_;
  skip_whitespace();
  c = peek_byte();
  if (!c) return fail(error_peek("EOF while parsing a value"));
  if (*c == close) return fail(error_peek("trailing comma"));
  return c;
}

// Expects pos_ on '[' or '{' and consumes it. The depth limit caps nesting and so bounds the
// recursion of parse_value.
Result<void> TextSource::open_container() {
  skip_whitespace();
  if (depth_ + 1 > kMaxNesting) return fail(error_peek("recursion limit exceeded"));
  ++depth_;
  ++pos_;
  first_.push_back(true);
  return {};
}

// Consumes the closer and undoes open_container, keeping depth_ and first_ in step with the
// nesting.
void TextSource::close_container() {
  ++pos_;
  --depth_;
  first_.pop_back();
}

Result<bool> TextSource::has_next_element() {
  auto c = next_item(']', "expected `,` or `]`");
  if (!c) return fail(c.error());
  return c->has_value();
}

// has_next_element leaves ']' unread, so it is consumed here. If the reader stopped while items
// remain, the next byte is a comma and the call fails: "trailing comma" when ']' follows, else
// "trailing characters".
Result<void> TextSource::end_array() {
  skip_whitespace();
  auto c = peek_byte();
  if (!c) return fail(error_peek("EOF while parsing a list"));
  if (*c == ']') {
    close_container();
    return {};
  }
  if (*c == ',') {
    ++pos_;
    skip_whitespace();
    if (peek_byte() == ']') return fail(error_peek("trailing comma"));
  }
  return fail(error_peek("trailing characters"));
}

Result<void> TextSource::begin_object() { return open_container(); }

// Unlike arrays, the object's '}' is consumed here once no key remains, so there is no end call.
// Otherwise it reads the key and the colon and leaves pos_ at the member's value, which the caller
// must read before calling again.
Result<std::optional<std::string>> TextSource::next_key() {
  auto c = next_item('}', "expected `,` or `}`");
  if (!c) return fail(c.error());
  if (!c->has_value()) {
    close_container();
    return std::optional<std::string>{};
  }
  if (**c != '"') return fail(error_peek("key must be a string"));
  auto key = parse_string();
  if (!key) return fail(key.error());
  skip_whitespace();
  auto colon = peek_byte();
  if (!colon) return fail(error_peek("EOF while parsing an object"));
  if (*colon != ':') return fail(error_peek("expected `:`"));
  ++pos_;
  return std::optional<std::string>(std::move(*key));
}

// Builds the whole value recursively with the same pull calls a reader uses; the object loop needs
// no closing call because next_key closed it.
Result<nlohmann::json> TextSource::parse_value() {
  auto kind = peek_kind();
  if (!kind) return fail(kind.error());
  if (*kind == Kind::Array) {
    if (auto r = begin_array(); !r) return fail(r.error());
    nlohmann::json arr = nlohmann::json::array();
    while (true) {
      auto more = has_next_element();
      if (!more) return fail(more.error());
      if (!*more) break;
      auto element = parse_value();
      if (!element) return fail(element.error());
      arr.push_back(std::move(*element));
    }
    if (auto r = end_array(); !r) return fail(r.error());
    return arr;
  }
  if (*kind == Kind::Object) {
    if (auto r = begin_object(); !r) return fail(r.error());
    nlohmann::json obj = nlohmann::json::object();
    while (true) {
      auto key = next_key();
      if (!key) return fail(key.error());
      if (!*key) break;
      auto member = parse_value();
      if (!member) return fail(member.error());
      obj[**key] = std::move(*member);  // a repeated key: the last one counts
    }
    return obj;
  }
  auto s = take_scalar();
  if (!s) return fail(s.error());
  return value_of(std::move(*s));
}

// Builds the value and drops it, so a skipped value is checked as fully as one that is read.
Result<void> TextSource::skip_value() {
  auto v = parse_value();
  if (!v) return fail(v.error());
  return {};
}

Result<nlohmann::json> TextSource::take_value() { return parse_value(); }

// Called after the top-level value: only whitespace may follow, so "1 2" fails at the '2'.
Result<void> TextSource::finish() {
  skip_whitespace();
  if (pos_ < text_.size()) return fail(error_peek("trailing characters"));
  return {};
}

// ---------------------------------------------------------------------------------------------
// Value source.

Result<Kind> ValueSource::peek_kind() { return kind_of(*pending_); }

Result<Scalar> ValueSource::take_scalar() { return scalar_of(*pending_); }

// The frame records the array node and the next index; frames and pending_ point into the tree, so
// the tree must outlive the source.
Result<void> ValueSource::begin_array() {
  frames_.push_back(Frame{pending_, 0, {}});
  return {};
}

// Points pending_ at the next element and advances, so the reader's next peek_kind sees that
// element.
Result<bool> ValueSource::has_next_element() {
  Frame& f = frames_.back();
  if (f.index >= f.node->size()) return false;
  pending_ = &(*f.node)[f.index++];
  return true;
}

// Fails if elements were left unread: a 3-element array read twice gives "invalid length 3,
// expected fewer elements in array".
Result<void> ValueSource::end_array() {
  Frame& f = frames_.back();
  if (f.index < f.node->size()) {
    return fail("invalid length " + std::to_string(f.node->size()) + ", expected fewer elements in array");
  }
  frames_.pop_back();
  return {};
}

Result<void> ValueSource::begin_object() {
  frames_.push_back(Frame{pending_, 0, pending_->cbegin()});
  return {};
}

// Hands out members in the object's iteration order, pointing pending_ at each value; at the end
// it pops the frame, as TextSource closes on '}'.
Result<std::optional<std::string>> ValueSource::next_key() {
  Frame& f = frames_.back();
  if (f.member == f.node->cend()) {
    frames_.pop_back();
    return std::optional<std::string>{};
  }
  std::string key = f.member.key();
  pending_ = &f.member.value();
  ++f.member;
  return std::optional<std::string>(std::move(key));
}

// Nothing needs consuming: the next has_next_element or next_key moves pending_ past the value.
Result<void> ValueSource::skip_value() { return {}; }

Result<nlohmann::json> ValueSource::take_value() { return *pending_; }

}  // namespace kestrova::json
