/*
 * Tests sanitize_filename under replacement policies, its handling of device names, control
 * characters and trailing dots or blanks, and the sanitize_filename_cmd command that wraps it. A
 * later block checks that control and direction-override characters leave no trace in names from
 * the sanitiser, from check_path_safety and from compute_movie_destinations.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "naming/path_cleaning.h"
#include "naming/sanitize_filename.h"
#include "support/test_support.h"

namespace kestrova {
namespace {

// The same five values the command test below sends as separators, quotes, wildcards, brackets and
// general.
const CharacterReplacement kDefault{"-", "'", "-", "()", "-"};
// "remove" in every category, spelled exactly that way; other spellings leave their category
// untouched.
const CharacterReplacement kRemoving{"remove", "remove", "remove", "remove", "remove"};

// Takes the policy by value, so the shared constants stay unchanged, and sets one member through
// the member pointer.
CharacterReplacement with(CharacterReplacement p, std::string CharacterReplacement::*field, std::string value) {
  p.*field = std::move(value);
  return p;
}

TEST(SanitizeFilename, WorkedResults) {
  struct Row {
    std::string name;
    CharacterReplacement policy;
    std::string expected;
  };
  // Worked rows: "Aux:" under kRemoving loses the colon, leaves the device name "Aux" and so gains
  // "_file", while under kDefault the "-" keeps it from being a device name; "What If...?" under
  // kRemoving ends in dots once the "?" goes, and those trailing dots are trimmed.
  const std::vector<Row> rows = {
      {"Star Trek: Discovery", kDefault, "Star Trek- Discovery"},
      {"Star Trek: Discovery", kRemoving, "Star Trek Discovery"},
      {"Star Trek: Discovery", with(kDefault, &CharacterReplacement::separators, "_"), "Star Trek_ Discovery"},
      {"AC/DC Rock < Pop > Jazz*", kDefault, "AC-DC Rock ( Pop ) Jazz-"},
      {"AC/DC Rock < Pop > Jazz*", with(kDefault, &CharacterReplacement::brackets, "[]"), "AC-DC Rock [ Pop ] Jazz-"},
      {"AC/DC Rock < Pop > Jazz*", kRemoving, "ACDC Rock  Pop  Jazz"},
      {"What If...?", kDefault, "What If...-"},
      {"What If...?", kRemoving, "What If"},
      {"Say \"Hi\"", with(kDefault, &CharacterReplacement::quotes, "`"), "Say `Hi`"},
      {"a\\b|c", with(kDefault, &CharacterReplacement::general, "_"), "a_b_c"},
      {"Aux:", kRemoving, "Aux_file"},
      {"Aux:", kDefault, "Aux-"},
      // Policies spelled any other way change nothing in their category.
      {"a:b", with(kDefault, &CharacterReplacement::separators, "Remove"), "a:b"},
      {"a:b", with(kDefault, &CharacterReplacement::separators, " remove"), "a:b"},
      {"a:b", with(kDefault, &CharacterReplacement::separators, ""), "a:b"},
      {"a*b", with(kDefault, &CharacterReplacement::wildcards, "_"), "a*b"},
      {"<a>", with(kDefault, &CharacterReplacement::brackets, "( )"), "<a>"},
      {"Amélie: 東京", kRemoving, "Amélie 東京"},
  };
  for (const auto& row : rows) EXPECT_EQ(sanitize_filename(row.name, row.policy), row.expected) << row.name;
}

TEST(SanitizeFilename, DeviceNamesControlCharactersAndTrimming) {
  // "con", "c.o.n" and "com1 . ." all count as device names, so dots between the letters and
  // trailing dots or blanks do not hide one, while "CON.txt", COM0, COM10 and LPT10 do not count;
  // a name of only dots and blanks becomes empty.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"con", "con_file"},         {"Con.", "Con_file"},       {"c.o.n", "c.o.n_file"},
      {"com1 . .", "com1_file"},   {"c.o.m.1", "c.o.m.1_file"}, {"nul.", "nul_file"},
      {"NUL ", "NUL_file"},        {"lpt9", "lpt9_file"},       {"CON.txt", "CON.txt"},
      {"LPT10", "LPT10"},          {"COM0", "COM0"},            {"COM10", "COM10"},
      {"LPT", "LPT"},              {"CON\t", "CON_file"},          {"...", ""},
      {"", ""},                    {" . . ", ""},               {"a\x07" "b", "ab"},
      {"a\tb\nc\rd", "abcd"},       {"a\x7f\x1f" "b", "ab"},    {"a\u0085b", "ab"},
      {"x. .\t", "x"},              {". x", ". x"},
  };
  // Each row runs under both policies, since none of these results depends on the policy.
  for (const auto& policy : {kDefault, kRemoving}) {
    for (const auto& [in, out] : rows) EXPECT_EQ(sanitize_filename(in, policy), out) << in;
  }
  EXPECT_EQ(strip_control_chars("\x01x\x7f\t"), "x");
}

TEST(SanitizeFilename, CommandAnswersTheCleanedText) {
  auto answer = testing::call_command(
      "sanitize_filename_cmd",
      nlohmann::json::parse(R"j({"filename":"AC/DC Rock < Pop > Jazz*","settings":{"separators":"-","quotes":"'",)j"
                            R"j("wildcards":"-","brackets":"()","general":"-"}})j"));
  EXPECT_TRUE(answer.ok);
  // The answer body is the cleaned name as a JSON string, quotes included.
  EXPECT_EQ(answer.body, R"("AC-DC Rock ( Pop ) Jazz-")");
  auto missing = testing::call_command(
      "sanitize_filename_cmd", nlohmann::json::parse(R"({"filename":"x","settings":{"separators":"-"}})"));
  // Settings lacking a category fail the whole call, and the error names the missing quotes field.
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.body.find("missing field `quotes`"), std::string::npos) << missing.body;
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Titles with a line break, a tab, a C1 control or a right-to-left override: no proposed folder or
// file name keeps one, whichever way the name is made (sanitiser, proposal cleaning, movie
// destinations), and the characters around them stay as they were.
TEST(SanitizeFilename, NoNameKeepsAControlCharacter) {
  // In the escape-sequence row only the ESC and the carriage return go, so the "[31m" after them
  // stays; a lone lead byte of a cut UTF-8 sequence is kept as it is.
  const std::pair<std::string, std::string> rows[] = {
      {"Line1\nLine2", "Line1Line2"},
      {"Tab\tbed", "Tabbed"},
      {"Next\u0085Line", "NextLine"},
      {"\u202Eevil\u202C (2012)", "evil (2012)"},
      {"a\u061C\u200E\u200F\u202A\u202B\u202D\u2066\u2067\u2068\u2069b", "ab"},
      {"Line1\u2028Line2\u2029Line3", "Line1Line2Line3"},
      {"\r\x1b[31mred", "[31mred"},
      // Not controls, the neighbours of removed ones among them: stay.
      {"\u00A0keep\u200D\u00E9\u061B\u061D\u2027\u202F", "\u00A0keep\u200D\u00E9\u061B\u061D\u2027\u202F"},
      {std::string("\xC2", 1), std::string("\xC2", 1)},                     // a cut sequence stays as bytes
  };
  for (const auto& [in, out] : rows) {
    EXPECT_EQ(sanitize_filename(in, kDefault), out) << in;
    // The same text as folder and as file name checks that check_path_safety cleans every piece,
    // not just the last.
    EXPECT_EQ(check_path_safety(in + "/" + in + ".mkv"), out + "/" + out + ".mkv") << in;
  }
  // A name made only of them names no folder.
  EXPECT_EQ(check_path_safety("\n\u202E/x.mkv"), "_/x.mkv");

  // Per the expected answer, item 1, lying straight in the library root, gets its folder from the
  // cleaned title, while item 2 keeps its cleaned existing folder name, "OldOne".
  auto answer = testing::call_command(
      "compute_movie_destinations",
      nlohmann::json{{"request",
                      {{"settings", {{"movies", nlohmann::json::object()}}},
                       {"library_roots", {"/data/movies"}},
                       {"items",
                        {{{"rating_key", "1"}, {"original_path", "/data/movies/x.mkv"},
                          {"base_name", "\u202Eevil\u202C (2012).mkv"}, {"title", "\u202Eevil\u202C\n"}},
                         {{"rating_key", "2"}, {"original_path", "/data/movies/Old\tOne\u0085/x.mkv"},
                          {"base_name", "Film\n(2000).mkv"}, {"title", "Film"}}}}}}});
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(answer.body, R"([{"rating_key":"1","proposed":"evil/evil (2012).mkv"},)"
                         R"({"rating_key":"2","proposed":"OldOne/Film(2000).mkv"}])");
}

}  // namespace
}  // namespace kestrova
