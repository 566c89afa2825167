/*
 * Tests parse_json_document through parse_error, which turns each result into one comparable
 * string: either the error text, or OK followed by the compact JSON of the value. The tables pin
 * the exact message and position for each syntax fault, and check that repeated keys keep the last
 * value and 64-bit edge numbers survive. They also check the refusal of a byte order mark, bad
 * UTF-8 and nesting past the limit, along with the pretty and compact writers, describe and the
 * UTF-8 helpers.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json_source.h"
#include "core/json_text.h"

using kestrova::parse_json_document;

namespace {

std::string parse_error(std::string_view text) {
  auto r = parse_json_document(text);
  // Prefixing OK keeps a successful parse from ever equalling an error text.
  return r ? std::string("OK ") + kestrova::to_compact_json(*r) : r.error();
}

// nested(3) gives [[[]]]; depth counts the opening brackets.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(JsonDocument, SyntaxFaultsNameWhatAndWhere) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"]", "expected value at line 1 column 1"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\n\n  [1,\n   x]", "expected value at line 4 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << c.text;
}

TEST(JsonDocument, ReadsValuesAndKeepsTheLastOfARepeatedKey) {
  EXPECT_EQ(parse_error(" {\"b\":[1,-2,3.5,true,null],\"a\":\"\\u00e9\\ud83d\\ude00\"} "),
            "OK {\"a\":\"\xC3\xA9\xF0\x9F\x98\x80\",\"b\":[1,-2,3.5,true,null]}");
  EXPECT_EQ(parse_error("{\"a\":1,\"a\":2}"), "OK {\"a\":2}");
  // Both ends of the 64-bit range come back unchanged: the largest unsigned value and the smallest
  // signed one.
  EXPECT_EQ(parse_error("18446744073709551615"), "OK 18446744073709551615");
  EXPECT_EQ(parse_error("-9223372036854775808"), "OK -9223372036854775808");
}

TEST(JsonDocument, RefusesByteOrderMarkInvalidUtf8AndDeepNesting) {
  // A leading byte order mark is not skipped; it is reported as an unexpected value at column 1.
  EXPECT_EQ(parse_error("\xEF\xBB\xBF{}"), "expected value at line 1 column 1");
  EXPECT_EQ(parse_error("{\"a\":\"\xFF\"}"), "stream did not contain valid UTF-8");
  EXPECT_EQ(parse_error("\"\xED\xA0\x80\""), "stream did not contain valid UTF-8");  // an encoded surrogate
  EXPECT_EQ(parse_error(nested(127)).substr(0, 3), "OK ");
  // 127 levels parse and 128 fail. The error always names column 128, however deep the input goes,
  // so parsing stops at the first bracket past the limit.
  EXPECT_EQ(parse_error(nested(128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(nested(200)), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonWriters, PrettyFormHasTwoSpaceIndentAndNoFinalLineFeed) {
  auto doc = parse_json_document("{\"ui\":{\"a\":1},\"e\":{},\"l\":[],\"c\":\"\\u0001\\u007f\\t\"}");
  ASSERT_TRUE(doc);
  EXPECT_EQ(kestrova::to_pretty_json(*doc),
            "{\n  \"c\": \"\\u0001\x7f\\t\",\n  \"e\": {},\n  \"l\": [],\n  \"ui\": {\n    \"a\": 1\n  }\n}");
  EXPECT_EQ(kestrova::to_compact_json(*doc), "{\"c\":\"\\u0001\x7f\\t\",\"e\":{},\"l\":[],\"ui\":{\"a\":1}}");
}

TEST(JsonDescribe, NamesValuesAsErrorsShowThem) {
  using kestrova::json::describe;
  EXPECT_EQ(describe(nlohmann::json(nullptr)), "null");
  EXPECT_EQ(describe(nlohmann::json(true)), "boolean `true`");
  EXPECT_EQ(describe(nlohmann::json(-1)), "integer `-1`");
  // Whole floats keep a trailing .0, and large or small ones are written out in full, never in
  // exponent form, as the 1e20 and 1e-7 cases show.
  EXPECT_EQ(describe(nlohmann::json(1999.0)), "floating point `1999.0`");
  EXPECT_EQ(describe(nlohmann::json(1.5)), "floating point `1.5`");
  EXPECT_EQ(describe(nlohmann::json(1e20)), "floating point `100000000000000000000.0`");
  EXPECT_EQ(describe(nlohmann::json(1e-7)), "floating point `0.0000001`");
  EXPECT_EQ(describe(nlohmann::json("a\"b\\c")), "string \"a\\\"b\\\\c\"");
  EXPECT_EQ(describe(nlohmann::json::array()), "sequence");
  EXPECT_EQ(describe(nlohmann::json::object()), "map");
}

TEST(Utf8, LossyConversionReplacesEachBadByte) {
  EXPECT_TRUE(kestrova::is_valid_utf8("plain \xC3\xA9"));
  EXPECT_FALSE(kestrova::is_valid_utf8("\xC0\x80"));  // overlong
  EXPECT_EQ(kestrova::to_utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // ASCII is skipped eight bytes at a time: faults before, on and after a word's edge.
  const std::string ascii(8, 'x');
  // Each invalid byte becomes its own replacement character: two stray continuation bytes give
  // two, and the three bytes of an encoded surrogate give three.
  const std::pair<std::string, std::string> cases[] = {
      {ascii + "\xFF", ascii + "\xEF\xBF\xBD"},
      {"1234567\xFF" + ascii, "1234567\xEF\xBF\xBD" + ascii},
      {ascii + ascii + "\xC3", ascii + ascii + "\xEF\xBF\xBD"},              // cut off at the end
      {ascii + "\xE2\x82\xAC" + ascii + "\x80\x80", ascii + "\xE2\x82\xAC" + ascii + "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {ascii + "\xED\xA0\x80", ascii + "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is no character
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_FALSE(kestrova::is_valid_utf8(bytes)) << bytes;
    EXPECT_EQ(kestrova::to_utf8_lossy(bytes), expected) << bytes;
  }
  EXPECT_TRUE(kestrova::is_valid_utf8(ascii + "\xF0\x9F\x8E\xAC" + ascii + ascii + "\xC3\xA9"));
}
