/*
 * Checks how mapping records are read from a parsed JSON value and from raw text, and how they are
 * written back. Each case compares the message, or "OK", that the record_outcome helpers return.
 * Reading from a value visits keys in sorted order. Reading from text stops at the first fault in
 * written order and adds its line and column.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json_text.h"
#include "path_map/mapping_records.h"
#include "support/record_outcome.h"

using namespace kestrova;

using kestrova::testing::record_from_text;
using kestrova::testing::record_from_value;

TEST(MappingRecords, ReadFromAValue) {
  struct Case {
    std::string record, json, expected;
  };
  // A record accepts an object or an array of its fields in declared order, and trailing optional
  // fields may be left off, so three of four PathMappingDto elements read. Unknown keys such as
  // "extra" are ignored. An out-of-range integer is an invalid value, while 1.5 and 2^64 (too big
  // for u64, read as a float) are an invalid type.
  const Case cases[] = {
      {"dto", "{}", "missing field `serverId`"},
      {"dto", R"(["s","/data","/mnt"])", "OK"},
      {"dto", R"(["s","/data","/mnt",null])", "OK"},
      {"dto", R"(["s","/data"])", "invalid length 2, expected struct PathMappingDto with 4 elements"},
      {"dto", R"(["s","/data","/mnt",null,1])", "invalid length 5, expected fewer elements in array"},
      {"dto", R"({"serverId":"s","plexRoot":"p","localRoot":"l","platform":"windows","extra":[{}]})", "OK"},
      {"dtos", R"(["x"])", "invalid type: string \"x\", expected struct PathMappingDto"},
      {"dtos", R"({})", "invalid type: map, expected a sequence"},
      {"cache", "{}", "missing field `lastUpdated`"},
      {"cache", R"({"lastUpdated":1,"mappingsChecksum":"c","shows":[]})", "invalid type: sequence, expected a map"},
      {"cache", R"({"lastUpdated":1,"mappingsChecksum":"c","shows":{}})", "OK"},
      // Keys are visited in sorted order: isMapped (a text here) before location (a number).
      {"show", R"({"location":5,"isMapped":"yes","lastChecked":1})",
       "invalid type: string \"yes\", expected a boolean"},
      {"show", R"({"isMapped":true,"location":"","lastChecked":-1})", "invalid value: integer `-1`, expected u64"},
      {"show", R"({"isMapped":true,"location":"","lastChecked":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {"show", R"({"isMapped":true,"location":"","lastChecked":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {"show", R"({"isMapped":true,"location":"","lastChecked":1,"year":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"show", R"({"isMapped":true,"location":"","lastChecked":1,"year":-1})", "invalid value: integer `-1`, expected u32"},
      {"show", R"({"isMapped":true,"location":"","lastChecked":1,"year":null,"creators":[]})", "OK"},
      {"show", R"({"isMapped":true,"location":"","lastChecked":1,"creators":[1]})",
       "invalid type: integer `1`, expected a string"},
      {"show", R"([true,"",1])", "OK"},
      {"show", R"([true,""])", "invalid length 2, expected struct ShowMappingData with 10 elements"},
  };
  // The tag picks the record type. A tag matching none leaves got empty, and the case fails.
  for (const auto& c : cases) {
    std::string got;
    if (c.record == "dto") got = record_from_value<PathMappingDto>(c.json);
    if (c.record == "dtos") got = record_from_value<std::vector<PathMappingDto>>(c.json);
    if (c.record == "cache") got = record_from_value<ShowMappingCache>(c.json);
    if (c.record == "show") got = record_from_value<ShowMappingData>(c.json);
    EXPECT_EQ(got, c.expected) << c.record << " " << c.json;
  }
}

TEST(MappingRecords, ReadFromTextInWrittenOrder) {
  // Read as text, location comes first, so the number 5 fails before isMapped does, the reverse of
  // the value case above. Column 13 is where the 5 stands.
  EXPECT_EQ(record_from_text<ShowMappingData>(R"({"location":5,"isMapped":"yes","lastChecked":1})"),
            "invalid type: integer `5`, expected a string at line 1 column 13");
  // A field repeated within one record is an error in text, reported at the colon after the
  // repeated key.
  EXPECT_EQ(record_from_text<ShowMappingCache>("{\n  \"lastUpdated\": 1,\n  \"lastUpdated\": 2\n}"),
            "duplicate field `lastUpdated` at line 3 column 16");
  // The missing field is reported at column 40, the closing brace, where the record ends.
  EXPECT_EQ(record_from_text<ShowMappingCache>(R"({"lastUpdated":1,"mappingsChecksum":"c"})"),
            "missing field `shows` at line 1 column 40");
  // From text, a fifth element is "trailing characters" at column 19, where the extra 1 starts,
  // not the "invalid length 5" a value gives.
  EXPECT_EQ(record_from_text<PathMappingDto>(R"(["s","p","l",null,1])"), "trailing characters at line 1 column 19");
  EXPECT_EQ(record_from_text<PathMappingDto>(R"(["s","p","l",null,])"), "trailing comma at line 1 column 19");
  EXPECT_EQ(record_from_text<ShowMappingCache>(R"({"lastUpdated":1,"mappingsChecksum":"c","shows":{}} x)"),
            "trailing characters at line 1 column 53");

  // Unlike a repeated field of a record, a key repeated inside the shows map is accepted.
  auto cache = read_show_mapping_cache_text(R"({"lastUpdated":1,"mappingsChecksum":"c","shows":{
      "10":{"isMapped":true,"location":"a","lastChecked":1},
      "10":{"isMapped":false,"location":"b","lastChecked":2}}})");
  ASSERT_TRUE(cache) << cache.error();
  ASSERT_EQ(cache->shows.size(), 1u);
  EXPECT_EQ(cache->shows.at("10").location, "b");  // a repeated show: the later entry counts
}

TEST(MappingRecords, WrittenFormsKeepEveryFieldInDeclaredOrder) {
  auto show = json::read_from_value<ShowMappingData>(
      nlohmann::json::parse(R"({"isMapped":true,"location":"/tv/a","lastChecked":7,"creators":[]})"));
  ASSERT_TRUE(show);
  // Optional fields left out on reading come back as null, each in declared order, while the empty
  // creators list stays an empty list.
  EXPECT_EQ(json::write_compact(*show),
            R"({"isMapped":true,"location":"/tv/a","lastChecked":7,"posterUrl":null,"cachedPosterUrl":null,)"
            R"("year":null,"genre":null,"studio":null,"creators":[],"yearsRunning":null})");

  ShowMappingCache empty{5, "abc", {}};
  EXPECT_EQ(json::write_compact(empty), R"({"lastUpdated":5,"mappingsChecksum":"abc","shows":{}})");
  EXPECT_EQ(json::write_pretty(empty), "{\n  \"lastUpdated\": 5,\n  \"mappingsChecksum\": \"abc\",\n  \"shows\": {}\n}");

  // Round trip: the pretty form read back gives the same compact form, so writing and reading keep
  // every field of a show.
  ShowMappingCache one{5, "abc", {{"10", *show}}};
  auto back = read_show_mapping_cache_text(json::write_pretty(one));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(json::write_compact(*back), json::write_compact(one));
}
