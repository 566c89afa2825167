#pragma once
// Reading JSON one token at a time, from text or from a parsed value, with the error texts
// the page and the files' readers expect ("invalid type: …, expected …", "… at line L column C").
//
// Why a reader of our own beside nlohmann-json: records read from files must report the first
// fault in the order it stands in the text (a type error before a later syntax error), with its
// line and column, detect a field named twice, and keep the exact wording of each syntax fault.
// nlohmann's parser gives none of that; its values are still what the rest of the program holds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kestrova::json {

// Arrays and objects may nest this deep; one level more fails with "recursion limit exceeded".
inline constexpr int kMaxNesting = 127;

enum class Kind { Null, Bool, Signed, Unsigned, Float, String, Array, Object };

// One scalar as met in the input. Integers that fit 64 bits are Signed (negative) or Unsigned;
// any other number is Float.
struct Scalar {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;
  double float_value = 0;
  std::string text;
};

// "integer `5`", "string \"a\"", "sequence", … : how an error names a value it did not want.
std::string describe(const Scalar& value);
std::string describe(Kind container_kind);  // "sequence" or "map" (others: the empty scalar's)
std::string describe(const nlohmann::json& value);

// The shortest decimal text that reads back as the same double, positional, with ".0" added
// when it is whole (1999.0, 1.5, 0.0000001).
std::string format_float(double value);

// A pull reader. Every operation either advances or fails with a finished message (text
// sources add the position).
class Source {
 public:
  virtual ~Source() = default;

  // The kind of the next value; does not consume it (numbers may be read ahead).
  virtual Result<Kind> peek_kind() = 0;
  // Consumes the next value, which must be a scalar.
  virtual Result<Scalar> take_scalar() = 0;

  virtual Result<void> begin_array() = 0;
  // True when another element follows (positioned on it); false at the closing bracket, which
  // stays unconsumed until end_array.
  virtual Result<bool> has_next_element() = 0;
  // Consumes the closing bracket. Fails when elements are left over: a record read from an
  // array has as many elements as fields and no more.
  virtual Result<void> end_array() = 0;

  virtual Result<void> begin_object() = 0;
  // The next member's key (the value is then next), or nothing at the closing brace, which is
  // consumed.
  virtual Result<std::optional<std::string>> next_key() = 0;

  virtual Result<void> skip_value() = 0;
  virtual Result<nlohmann::json> take_value() = 0;

  // A finished error text for a fault found at the current place.
  virtual std::string error(std::string message) const = 0;

  // Whether object members come sorted by key (parsed values) or as written (text).
  virtual bool is_text() const = 0;
};

// Reads from JSON text (RFC 8259). The text is expected to be valid UTF-8.
class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}

  Result<Kind> peek_kind() override;
  Result<Scalar> take_scalar() override;
  Result<void> begin_array() override;
  Result<bool> has_next_element() override;
  Result<void> end_array() override;
  Result<void> begin_object() override;
  Result<std::optional<std::string>> next_key() override;
  Result<void> skip_value() override;
  Result<nlohmann::json> take_value() override;
  std::string error(std::string message) const override;
  bool is_text() const override { return true; }

  // After the document: only whitespace may follow ("trailing characters").
  Result<void> finish();

 private:
  std::optional<unsigned char> peek_byte() const;
  void skip_whitespace();
  std::string error_at(std::size_t offset, std::string message) const;
  std::string error_here(std::string message) const;   // at the last consumed byte
  std::string error_peek(std::string message) const;    // at the byte about to be read
  Result<Scalar> parse_number();
  Result<std::string> parse_string();
  Result<void> parse_ident(std::string_view rest);
  Result<std::uint16_t> parse_hex4();
  Result<nlohmann::json> parse_value();
  Result<void> open_container();
  void close_container();
  // Steps to the next element or member: nothing at the closing bracket (left unconsumed),
  // otherwise the byte that starts it, after the comma that must come between two.
  Result<std::optional<unsigned char>> next_item(char close, const char* missing_comma);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<bool> first_;  // per open array/object: no element or member read yet
};

// Reads from a parsed value. Object members come in ascending byte order of their keys.
class ValueSource final : public Source {
 public:
  explicit ValueSource(const nlohmann::json& value) : pending_(&value) {}

  Result<Kind> peek_kind() override;
  Result<Scalar> take_scalar() override;
  Result<void> begin_array() override;
  Result<bool> has_next_element() override;
  Result<void> end_array() override;
  Result<void> begin_object() override;
  Result<std::optional<std::string>> next_key() override;
  Result<void> skip_value() override;
  Result<nlohmann::json> take_value() override;
  std::string error(std::string message) const override { return message; }
  bool is_text() const override { return false; }

 private:
  struct Frame {
    const nlohmann::json* node;
    std::size_t index = 0;
    nlohmann::json::const_iterator member;
  };
  const nlohmann::json* pending_;
  std::vector<Frame> frames_;
};

Kind kind_of(const nlohmann::json& value);

}  // namespace kestrova::json
