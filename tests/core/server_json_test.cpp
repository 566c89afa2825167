#include "core/server_json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/json_source.h"
#include "core/json_text.h"
#include "support/test_support.h"

namespace kestrova {
namespace {

std::string read(std::string_view text) {
  auto r = read_server_json(text);
  return r ? r->text : "ERR " + r.error();
}

// What the page got before server answers had a reader of their own: the strict reader's value
// written by nlohmann. Every answer must read exactly the same.
std::string strict(std::string_view text) {
  auto r = parse_json_document(text);
  return r ? to_compact_json(*r) : "ERR " + r.error();
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ServerJson, WritesTheTextTheStrictReaderWould) {
  const std::pair<std::string, std::string> cases[] = {
      // Escapes: only what JSON needs, in nlohmann's spelling; "\/" and DEL are written bare.
      {R"(["a\"b\\c\/d\b\f\n\r\t"])", R"(["a\"b\\c/d\b\f\n\r\t"])"},
      {R"(["\u0000\u0001\u001F x"])", R"(["\u0000\u0001\u001f x"])"},
      {"[\"\x7f\"]", "[\"\x7f\"]"},
      // Long strings are scanned eight bytes at a time: escapes on and beside a word's edges.
      {R"(["abcdefg\"hijklmn\\opqrstu\u0001vwxyz \u00e9\u20ac 1234567\n12345678\t"])",
       "[\"abcdefg\\\"hijklmn\\\\opqrstu\\u0001vwxyz \xC3\xA9\xE2\x82\xAC 1234567\\n12345678\\t\"]"},
      // Unicode: escapes decoded, every character written as UTF-8.
      {R"(["\u00e9\u20AC\ud834\udd1e"])", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\"]"},
      {"[\"Am\xC3\xA9lie \xE2\x80\x93 \xF0\x9F\x8E\xAC\"]", "[\"Am\xC3\xA9lie \xE2\x80\x93 \xF0\x9F\x8E\xAC\"]"},
      // Integers as written; beyond 64 bits a number becomes a double, as before.
      {"[0,-0,42,-7,9223372036854775807,-9223372036854775808,18446744073709551615]",
       "[0,0,42,-7,9223372036854775807,-9223372036854775808,18446744073709551615]"},
      {"[18446744073709551616,-9223372036854775809,123456789012345678901234567890]",
       "[1.8446744073709552e+19,-9.223372036854776e+18,1.2345678901234568e+29]"},
      // Doubles in the shortest form that reads back the same.
      {"[7.4,1.0,1e2,-1.5,0.1,1E-7,1e20,2.5e-3,-0.0,1e-400,-1e-400,1.7976931348623157e308]",
       "[7.4,1.0,100.0,-1.5,0.1,1e-07,1e+20,0.0025,-0.0,0.0,-0.0,1.7976931348623157e+308]"},
      {"[0e1000000000000000000000,1e-1000000000000000000000,-0e0]", "[0.0,0.0,-0.0]"},
      // Keys in ascending byte order at every level; white space dropped.
      {R"( {"b" : {"d":1, "c":[{"z":1,"a":2}]} , "a":[ ], "e":{ } } )", R"({"a":[],"b":{"c":[{"a":2,"z":1}],"d":1},"e":{}})"},
      {"{\"\xC3\xA9\":1,\"z\":2,\"Z\":3,\"a\":4,\"\":5,\"a\\n\":6}", "{\"\":5,\"Z\":3,\"a\":4,\"a\\n\":6,\"z\":2,\"\xC3\xA9\":1}"},
      // A key given twice counts with its last value, wherever it stands.
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":{"x":1},"b":0,"a":{"y":[1,{"k":1,"k":2}]}})", R"({"a":{"y":[1,{"k":2}]},"b":0})"},
      {R"({"a\u0000":1,"a":2,"a\u0000":3})", R"({"a":2,"a\u0000":3})"},
      {"[true,false,null,\"\",[],{}]", "[true,false,null,\"\",[],{}]"},
      {"\"text\"", "\"text\""},
      {"12", "12"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(read(text), expected) << text;
    EXPECT_EQ(read(text), strict(text)) << text;
  }
}

TEST(ServerJson, FaultsReadAsTheStrictReaderSaysThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"a\":1} tail", "ERR trailing characters at line 1 column 9"},
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {"[1,]", "ERR trailing comma at line 1 column 4"},
      {"{\"a\":1,\n\"b\":}", "ERR expected value at line 2 column 5"},
      {"[1e400]", "ERR number out of range at line 1 column 6"},
      {"[\"\\ud800\"]", "ERR unexpected end of hex escape at line 1 column 9"},
      {"[\"a\tb\"]", "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "ERR expected value at line 1 column 1"},
      {"[\"\xFF\"]", "ERR stream did not contain valid UTF-8"},
      // A hostile server's bytes: UTF-8 cut off at the end of the body, overlong across a word's
      // edge, a surrogate's UTF-8, a half character after the document; a low surrogate alone or
      // a high one followed by no low one; a raw NUL in a string and after the document.
      {"[\"abcdefg\xE2\x82", "ERR stream did not contain valid UTF-8"},
      {"[\"abcde\xC0\x80\"]", "ERR stream did not contain valid UTF-8"},
      {"[\"abcdefgh\xED\xA0\x80\"]", "ERR stream did not contain valid UTF-8"},
      {"{\"a\":1}\xF0\x9F\x8E", "ERR stream did not contain valid UTF-8"},
      {"[\"\\udc00\"]", "ERR lone leading surrogate in hex escape at line 1 column 8"},
      {"[\"\\ud800\\u0041\"]", "ERR lone leading surrogate in hex escape at line 1 column 14"},
      {std::string("[\"a\0b\"]", 7), "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {std::string("{}\0", 3), "ERR trailing characters at line 1 column 3"},
      {" \n ", "ERR EOF while parsing a value at line 2 column 1"},
      {"[1e1000000000000000000000]", "ERR number out of range at line 1 column 25"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(strict(text), expected) << text;
    EXPECT_EQ(read(text), expected) << text;
  }
}

TEST(ServerJson, NestingStopsWhereTheStrictReaderStops) {
  EXPECT_EQ(read(nested(json::kMaxNesting)), nested(json::kMaxNesting));
  EXPECT_EQ(read("{\"a\":" + nested(json::kMaxNesting - 1) + "}"), "{\"a\":" + nested(json::kMaxNesting - 1) + "}");
  EXPECT_EQ(read(nested(json::kMaxNesting + 1)), "ERR recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(read(std::string(100000, '[')), "ERR recursion limit exceeded at line 1 column 128");
}

// Every recorded JSON answer of a real server reads to the same text as before.
TEST(ServerJson, RealAnswersReadAsBefore) {
  int files = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(KESTROVA_FIXTURES_DIR) + "/plex")) {
    if (entry.path().extension() != ".json") continue;
    std::string body = testing::read_file(entry.path());
    std::string written = read(body);
    EXPECT_FALSE(written.starts_with("ERR")) << entry.path() << ": " << written;
    EXPECT_EQ(written, strict(body)) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace kestrova
