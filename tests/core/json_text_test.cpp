#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json_text.h"

namespace kestrova {
namespace {

// A string written piece by piece comes out exactly as the generic writer writes it, whatever it
// holds and wherever in an eight-byte stretch the byte that needs escaping falls.
TEST(JsonText, AStringWrittenPieceByPieceMatchesTheGenericWriter) {
  std::vector<std::string> texts = {
      "",
      "plain",
      "/media/Show 01/Season 01/e01.mkv",
      "quote \" backslash \\ slash / tab \t newline \n return \r bell \a back \b feed \f del \x7F",
      std::string("nul \0 inside", 12),
      "\x01\x02\x1F\x20",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",             // two-, three- and four-byte sequences
      "bad \xFF byte",                                        // invalid UTF-8: U+FFFD as the generic writer says
      "cut \xE2\x82",                                         // a sequence cut short at the end
      "surrogate \xED\xA0\x80 half",                          // UTF-8 of a surrogate is not UTF-8
  };
  for (std::size_t offset = 0; offset < 9; ++offset) {
    for (const char* special : {"\"", "\\", "\n", "\x1F", "\xC3\xA9", "\xFF"}) {
      texts.push_back(std::string(offset, 'a') + special + std::string(9, 'b'));
    }
  }
  for (const auto& text : texts) {
    std::string out = "x";
    append_json_string(out, text);
    EXPECT_EQ(out, std::string("x").append(to_compact_json(nlohmann::json(text)))) << ::testing::PrintToString(text);
  }
}

}  // namespace
// Every character above U+007F becomes its escape, so the page's engine keeps the texts in one
// byte a character; the document read back is the same one.
TEST(JsonText, AnAsciiTextIsTheSameDocument) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a":"plain","n":[1,2.5,null]})", R"({"a":"plain","n":[1,2.5,null]})"},
      {"{\"t\":\"caf\xC3\xA9\"}", R"({"t":"caf\u00e9"})"},
      {"[\"\xE2\x80\x9CQuoted\xE2\x80\x9D\",\"\xE2\x82\xAC\"]", R"(["\u201cQuoted\u201d","\u20ac"])"},
      {"\"\xF0\x9F\x98\x80 \xEF\xBF\xBD\"", R"("\ud83d\ude00 \ufffd")"},
      {"{\"escaped\":\"\\u00e9 \\\" \xC3\xA9\"}", R"({"escaped":"\u00e9 \" \u00e9"})"},
      // Not UTF-8: left as it is.
      {"\"bad \xFF byte\"", "\"bad \xFF byte\""},
  };
  for (const auto& [text, ascii] : cases) {
    EXPECT_EQ(ascii_json_text(text), ascii) << text;
    if (is_valid_utf8(text)) {
      EXPECT_EQ(*parse_json_document(ascii_json_text(text)), *parse_json_document(text)) << text;
    }
  }
}

}  // namespace kestrova
