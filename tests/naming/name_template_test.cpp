#include <gtest/gtest.h>

#include "naming/name_template.h"

namespace kestrova {
namespace {

struct Row {
  const char* template_text;
  TemplateValues values;
  const char* expected;
};

TEST(NameTemplate, RendersTheWorkedTable) {
  const std::vector<Row> rows = {
      {"{title}[ ({year})]{ext}", {{"title", "Heat"}, {"year", "1995"}}, "Heat (1995)"},
      {"{title}[ ({year})]{ext}", {{"title", "Heat"}, {"year", ""}}, "Heat"},
      {"{title}[ ({year})]{ext}", {{"title", "Heat"}, {"year", "1995"}, {"ext", ".mkv"}}, "Heat (1995).mkv"},
      {"{showTitle} - S{season:02}E{episode:02} - {title}{ext}",
       {{"showTitle", "Show"}, {"season", "1"}, {"episode", "5"}, {"title", "Pilot"}, {"ext", ".mkv"}},
       "Show - S01E05 - Pilot.mkv"},
      {"S{season:02}", {{"season", "-3"}}, "S-3"},
      {"E{n:03}", {{"n", "-7"}}, "E-07"},
      {"E{n:03}", {{"n", "+7"}}, "E007"},
      {"E{n:1}", {{"n", "007"}}, "E7"},
      {"{year:02}", {{"year", "2024"}}, "2024"},
      {"{n:02}", {{"n", "S1"}}, "S1"},
      {"[{edition}] {title}", {{"title", "Heat"}}, "Heat"},
      {"{title}[ - Part {part}]", {{"title", "Heat"}}, "Heat - Part"},
      {"{a}/{b}/{c}", {{"a", "A"}, {"c", "C"}}, "A/C"},
      {"[a [b] c]", {}, "a [b c]"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(render_name_template(row.template_text, row.values), row.expected) << row.template_text;
  }
}

TEST(NameTemplate, EdgeCases) {
  const std::vector<Row> rows = {
      {"", {{"title", "Heat"}}, ""},
      {"A[]B", {}, "A[]B"},                            // an empty pair of brackets is no section
      {"A[x\ny]B", {}, "A[x\ny]B"},                    // a section does not span a line feed
      {"{a-b} {a b} { x } }{", {{"a", "1"}}, "{a-b} {a b} { x } }{"},
      {"{Title}", {{"title", "Heat"}}, ""},            // keys are case-sensitive
      {"[{title}]", {{"title", "{year}"}, {"year", "1999"}}, "1999"},
      {"{title}", {{"title", "{year}"}, {"year", "1999"}}, "{year}"},
      {"{t}[ ({y})]", {{"t", "Heat"}}, "Heat"},
      {"[{t}]x", {{"t", "é"}}, "x"},                   // a non-ASCII letter does not keep a section
      {"E{n:0}", {{"n", "7"}}, "E7"},
      {"E{n:2}!", {{"n", "7 "}}, "E7 !"},              // not an integer: inserted unchanged
      {"E{n:2}", {{"n", "7 "}}, "E7"},                 // the final trim takes the blank
      {"E{n:\u0662}", {{"n", "7"}}, "E7"},             // Arabic-Indic width: value unchanged
      {"E{n:99999999999999999999}", {{"n", "7"}}, "E7"},
      {"E{n:70000}", {{"n", "7"}}, "E7"},              // beyond 65535: unchanged, no giant string
      {"E{n:5}", {{"n", "-2147483648"}}, "E-2147483648"},
      {"E{n:5}", {{"n", "2147483648"}}, "E2147483648"},
      {"E{n:3}", {{"n", "+-7"}}, "E+-7"},
      {"a {x} b", {}, "a b"},                          // two blanks become one
      {"a   b", {}, "a  b"},                           // three blanks become two
      {"a    b", {}, "a  b"},
      {"a///b", {}, "a//b"},
      {"\u00a0 Heat \u3000", {}, "Heat"},             // White_Space trimmed from both ends
  };
  for (const auto& row : rows) {
    EXPECT_EQ(render_name_template(row.template_text, row.values), row.expected) << row.template_text;
  }
}

}  // namespace
}  // namespace kestrova
