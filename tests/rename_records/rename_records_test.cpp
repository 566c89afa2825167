/*
 * Checks the JSON reading and writing of the rename records. It covers which message is reported
 * first for a faulty value, that fields read back as sent, that compact output follows declared
 * member order, and that the direct compact writer matches the tree-based writer byte for byte.
 * Records read either from objects keyed by field name or from arrays giving the fields in order.
 * The last test covers read_rename_operations_text, which parses whole rollback log text and
 * appends a line and column to each error.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/json_text.h"
#include "path_map/mapping_records.h"
#include "support/record_outcome.h"
#include "rename_records/rename_records.h"

using namespace kestrova;

using kestrova::testing::record_from_text;
using kestrova::testing::record_from_value;

TEST(RenameRecords, ReadFromAValueReportsTheFirstFault) {
  // record names the type to read; expected is "OK" or the exact first error message.
  struct Case {
    std::string record;
    std::string json;
    std::string expected;
  };
  // The apply rows show that settings are read only from "_settings". That key must be present,
  // but any value, even null or 5, is accepted. The op rows show that an array must have exactly
  // five elements: backup_path fourth, may be null; operation_id fifth. Unknown keys such as
  // status and error are ignored. Field names match case-sensitively. The item rows bound year to
  // the signed 32-bit range and refuse floats and strings.
  const Case cases[] = {
      // ApplyRenamesRequest
      {"apply", R"({"operations":[],"server_id":"x"})", "missing field `_settings`"},
      {"apply", R"({"operations":[],"server_id":"x","settings":{}})", "missing field `_settings`"},
      {"apply", R"({"operations":[],"server_id":"x","_settings":null})", "OK"},
      {"apply", R"({"operations":[],"server_id":"x","_settings":5})", "OK"},
      {"apply", R"({"_settings":{}})", "missing field `operations`"},
      {"apply", R"([[], "x", {}])", "OK"},
      {"apply", "null", "invalid type: null, expected struct ApplyRenamesRequest"},
      {"apply", "\"req\"", "invalid type: string \"req\", expected struct ApplyRenamesRequest"},
      {"apply", "3", "invalid type: integer `3`, expected struct ApplyRenamesRequest"},
      {"apply", "true", "invalid type: boolean `true`, expected struct ApplyRenamesRequest"},
      {"apply", R"({"operations":["op"],"server_id":"x","_settings":1})",
       "invalid type: string \"op\", expected struct RenameOperation"},
      {"apply", R"({"operations":{},"server_id":"x","_settings":1})", "invalid type: map, expected a sequence"},
      // RenameOperation
      {"op", R"({"operation_type":"rename","original_path":"a","new_path":"b","operation_id":"1"})", "OK"},
      {"op", R"({"operation_type":"rename","original_path":"a","new_path":"b","backup_path":null,"operation_id":"1"})",
       "OK"},
      {"op", R"({"operation_type":"rename","original_path":"a","new_path":"b","backup_path":5,"operation_id":"1"})",
       "invalid type: integer `5`, expected a string"},
      {"op", R"({"Operation_Type":"rename","original_path":"a","new_path":"b","operation_id":"1"})",
       "missing field `operation_type`"},
      {"op", R"({"original_path":"a","new_path":7,"operation_id":"1"})", "invalid type: integer `7`, expected a string"},
      {"op", R"({"operation_type":"r","original_path":"a","new_path":"b","operation_id":3,"backup_path":true})",
       "invalid type: boolean `true`, expected a string"},
      {"op", R"({"operation_type":"r","original_path":"a","new_path":"b","operation_id":"1","status":"success","error":1})",
       "OK"},
      {"op", R"(["rename","a","b",null,"1"])", "OK"},
      {"op", R"(["rename","a","b","1"])", "invalid length 4, expected struct RenameOperation with 5 elements"},
      {"op", R"(["rename","a","b",null,"1","x"])", "invalid length 6, expected fewer elements in array"},
      {"op", "[]", "invalid length 0, expected struct RenameOperation with 5 elements"},
      // PreviewRenamesRequest
      {"preview", R"({"scope":[],"settings":{}})", "missing field `library_id`"},
      {"preview", R"({"library_id":"1","scope":"a","settings":{},"server_id":"s"})",
       "invalid type: string \"a\", expected a sequence"},
      {"preview", R"({"library_id":"1","scope":[],"settings":null,"server_id":"s"})", "OK"},
      // MovieDestinationItem and its request
      {"item", R"({"rating_key":"1","original_path":"p"})", "missing field `base_name`"},
      {"item", R"({"rating_key":"1","original_path":"p","base_name":"b","title":"t","year":1999})", "OK"},
      {"item", R"({"rating_key":"1","original_path":"p","base_name":"b","title":"t","year":-2147483648})", "OK"},
      {"item", R"({"rating_key":"1","original_path":"p","base_name":"b","title":"t","year":2147483647})", "OK"},
      {"item", R"({"rating_key":"1","original_path":"p","base_name":"b","title":"t","year":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {"item", R"({"rating_key":"1","original_path":"p","base_name":"b","title":"t","year":1999.0})",
       "invalid type: floating point `1999.0`, expected i32"},
      {"item", R"({"rating_key":"1","original_path":"p","base_name":"b","title":"t","year":"1999"})",
       "invalid type: string \"1999\", expected i32"},
      {"item", R"({"rating_key":"1","original_path":"p","base_name":"b","title":"t","year":null})", "OK"},
      {"movies", R"({"settings":{},"library_roots":[3],"items":[]})", "invalid type: integer `3`, expected a string"},
      {"movies", R"({"settings":{},"library_roots":[],"items":[]})", "OK"},
      // CleanupEmptyFoldersRequest, CharacterReplacement
      {"cleanup", R"({"server_id":"s","original_paths":[]})", "OK"},
      {"chars", R"({"separators":"remove","wildcards":"-","brackets":"-","general":"-"})", "missing field `quotes`"},
  };
  // Each tag matches one branch; a tag with no branch leaves got empty, so the expectation fails
  // rather than passing silently.
  for (const auto& c : cases) {
    std::string got;
    if (c.record == "apply") got = record_from_value<ApplyRenamesRequest>(c.json);
    if (c.record == "op") got = record_from_value<RenameOperation>(c.json);
    if (c.record == "preview") got = record_from_value<PreviewRenamesRequest>(c.json);
    if (c.record == "item") got = record_from_value<MovieDestinationItem>(c.json);
    if (c.record == "movies") got = record_from_value<MovieDestinationRequest>(c.json);
    if (c.record == "cleanup") got = record_from_value<CleanupEmptyFoldersRequest>(c.json);
    if (c.record == "chars") got = record_from_value<CharacterReplacement>(c.json);
    // Prints the tag and input with a failure, so the failing row can be found in the table.
    EXPECT_EQ(got, c.expected) << c.record << " " << c.json;
  }
}

TEST(RenameRecords, ValuesReadBackAsSent) {
  // One list mixes the positional and keyed forms of an operation.
  auto value = parse_json_document(
      R"({"operations":[["convert","a.srt","b.srt","a.srt.bak","subtitle_1"],
          {"operation_type":"rename","original_path":"x","new_path":"y","operation_id":"2"}],
          "server_id":"srv","_settings":{"k":[1]}})");
  ASSERT_TRUE(value);
  auto req = json::read_from_value<ApplyRenamesRequest>(*value);
  ASSERT_TRUE(req) << req.error();
  ASSERT_EQ(req->operations.size(), 2u);
  // In the positional form the fourth element is backup_path and the fifth is operation_id.
  EXPECT_EQ(req->operations[0].backup_path, "a.srt.bak");
  EXPECT_EQ(req->operations[0].operation_id, "subtitle_1");
  // A keyed operation with no backup_path key reads as an empty optional.
  EXPECT_FALSE(req->operations[1].backup_path.has_value());
  EXPECT_EQ(req->server_id, "srv");
  // The "_settings" value is kept as free-form JSON and compared as a whole tree.
  EXPECT_EQ(req->settings, nlohmann::json::parse(R"({"k":[1]})"));
}

TEST(RenameRecords, ResultsAreWrittenInDeclaredOrder) {
  // Aggregate order: success, operations_applied, operations_failed, rollback_log_path, errors;
  // the output follows this order, not alphabetical order.
  RenameResult result{true, 2, 0, "/logs/rollback_1.json", {}};
  EXPECT_EQ(json::write_compact(result),
            R"({"success":true,"operations_applied":2,"operations_failed":0,"rollback_log_path":"/logs/rollback_1.json","errors":[]})");

  PreviewResult preview;
  preview.video_operations.push_back(RenameOperation{"rename", "a\"b", "c\\d\n\x01\x7f\xC3\xA9", std::nullopt, "1"});
  preview.warnings.push_back("w");
  // An empty optional backup_path is written as null, and empty lists still appear as [].
  EXPECT_EQ(json::write_compact(preview),
            "{\"video_operations\":[{\"operation_type\":\"rename\",\"original_path\":\"a\\\"b\","
            "\"new_path\":\"c\\\\d\\n\\u0001\x7f\xC3\xA9\",\"backup_path\":null,\"operation_id\":\"1\"}],"
            "\"subtitle_operations\":[],\"warnings\":[\"w\"],\"blocking_errors\":[],\"missing_files\":[]}");

  EXPECT_EQ(json::write_compact(std::vector<MovieDestination>{}), "[]");
  EXPECT_EQ(json::write_compact(std::vector<MovieDestination>{{"1", "a/b.mkv"}, {"2", "c"}}),
            R"([{"rating_key":"1","proposed":"a/b.mkv"},{"rating_key":"2","proposed":"c"}])");
  EXPECT_EQ(json::write_compact(CleanupResult{{"/a"}, {}}), R"({"removed_directories":["/a"],"errors":[]})");
}

// The compact form is written straight, without a tree: byte for byte what the tree's compact
// form was, whatever the texts, numbers, absent members, lists, maps and free-form values hold.
TEST(RenameRecords, WrittenStraightAsTheTreeWritesThem) {
  // Covers empty text, long ASCII runs, escapes, an embedded NUL (the length argument keeps it),
  // control characters, valid multi-byte text and several malformed UTF-8 sequences. Whatever the
  // tree writer does with each one, the direct writer must match.
  const std::vector<std::string> texts = {
      "", "plain ASCII longer than eight bytes", "a\"b\\c/d", std::string("nul\0in", 6), "\x01\x1f\x7f \b\f\n\r\t",
      "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x8E\xAC", "bad \xFF byte", "cut \xE6\x97", "\xED\xA0\x80 surrogate",
      "\xC0\xAF overlong", "twelve bytes\xE6\x97\xA5 then \"quote\" and \\"};
  // Compares the direct compact writer with the route through write_value's tree and
  // to_compact_json.
  auto same = [](const auto& value, const std::string& what) {
    EXPECT_EQ(json::write_compact(value), to_compact_json(json::write_value(value))) << what;
  };
  PreviewResult preview;
  for (const std::string& text : texts) {
    // All five fields take the same text, so every string field sees every case, backup_path
    // included.
    RenameOperation op{text, text, text, text, text};
    same(op, text);
    preview.video_operations.push_back(op);
    // Cleared so the subtitle list covers the null backup_path path while the video list covers
    // the present one.
    op.backup_path.reset();
    preview.subtitle_operations.push_back(op);
    preview.warnings.push_back(text);
    same(CharacterReplacement{text, text, text, text, text}, text);
  }
  same(preview, "preview");
  same(PreviewResult{}, "empty preview");
  // uint64 max checks number output at the top of the unsigned range.
  same(RenameResult{false, std::numeric_limits<std::uint64_t>::max(), 0, texts[4], texts}, "result");
  // Absent, both ends of the 32-bit range, and zero.
  for (std::optional<std::int32_t> year : {std::optional<std::int32_t>(), std::optional<std::int32_t>(-2147483648),
                                           std::optional<std::int32_t>(2147483647), std::optional<std::int32_t>(0)}) {
    same(MovieDestinationItem{"1", texts[6], texts[3], texts[5], year}, "item");
  }
  // Settings mix unsigned, negative, fractional, very large and negative-zero numbers, nested
  // maps, escaped keys and values, and an empty key.
  const auto settings = nlohmann::json::parse(
      R"({"z":[1,-2,3.5,1e300,-0.0,0.1,18446744073709551615],"a":{"b":null,"c":true,"\u00e9":"\u0001\ud83c\udfac"},"":""})");
  same(ApplyRenamesRequest{preview.video_operations, texts[2], settings}, "apply");
  // Settings may be a bare string, here one with an invalid byte.
  same(ApplyRenamesRequest{{}, "", nlohmann::json(texts[6])}, "apply, settings text");
  // nullptr gives JSON null for the settings member.
  same(MovieDestinationRequest{nullptr, texts, {}}, "movies");
  ShowMappingCache cache{7, texts[5], {}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Map keys are the test texts, malformed ones included. i % 2 alternates the flag, and i % 3
    // gives lists of 0, 1 or 2 entries.
    cache.shows[texts[i]] = ShowMappingData{i % 2 == 0, texts[i], i, texts[i], std::nullopt, static_cast<std::uint32_t>(i),
                                            std::nullopt, texts[i], std::vector<std::string>(i % 3, texts[i]), std::nullopt};
  }
  same(cache, "cache");
  same(std::vector<std::string>(texts), "texts");
  same(std::optional<std::string>(), "none");
}

// Fields are checked in the order they appear in the text, and unknown keys may repeat. The table
// shows that a known key given twice is refused.
TEST(RollbackLogText, ReadsEntriesInFileOrderWithPositionsOnFaults) {
  struct Case {
    std::string text;
    std::string expected;  // "OK <n>" or the error
  };
  const Case cases[] = {
      {"[]", "OK 0"},
      {" \n[\n]\n ", "OK 0"},
      {"[\n  {\n    \"error\": null,\n    \"new_path\": \"/b\",\n    \"operation_id\": \"1\",\n"
       "    \"operation_type\": \"rename\",\n    \"original_path\": \"/a\",\n    \"status\": \"success\"\n  }\n]",
       "OK 1"},
      {R"([["rename","a","b",null,"1"]])", "OK 1"},
      {R"({"a":1})", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"("x")", "invalid type: string \"x\", expected a sequence at line 1 column 3"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"[1]", "invalid type: integer `1`, expected struct RenameOperation at line 1 column 2"},
      {R"([{"operation_type":"a","operation_type":"b"}])", "duplicate field `operation_type` at line 1 column 40"},
      {R"([{"x":1,"x":2,"operation_type":"a","original_path":"b","new_path":"c","operation_id":"d"}])", "OK 1"},
      {R"([{"operation_type":"a"}])", "missing field `original_path` at line 1 column 23"},
      // Fields in text order: the first fault as written, not as sorted.
      {R"([{"original_path":5,"new_path":true}])", "invalid type: integer `5`, expected a string at line 1 column 19"},
      {R"([["rename","a","b",null,"1","x"]])", "trailing characters at line 1 column 29"},
      {R"([["rename","a","b",null,"1",]])", "trailing comma at line 1 column 29"},
      {R"([["rename","a","b","1"]])", "invalid length 4, expected struct RenameOperation with 5 elements at line 1 column 22"},
      {R"([{"unknown":[1,}])", "expected value at line 1 column 16"},
      {"[", "EOF while parsing a list at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto r = read_rename_operations_text(c.text);
    // Reduces each result to "OK <count>" or the error text, so both outcomes compare against one
    // column.
    std::string got = r ? "OK " + std::to_string(r->size()) : r.error();
    EXPECT_EQ(got, c.expected) << c.text;
  }
  // Entries keep file order, and a positional entry's fourth element fills backup_path.
  auto r = read_rename_operations_text(R"([["rename","a","b",null,"1"],["move","c","d","e","2"]])");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[1].operation_type, "move");
  EXPECT_EQ((*r)[1].backup_path, "e");
}
