/*
 * Drives the "preview_renames" command through call_command against a temporary folder and checks
 * the JSON plan it answers. The tests cover the order in which settings sections are checked,
 * subtitle rename targets, movie-library rules for forced/SDH and untagged subtitles, UTF-8
 * conversion choices, and which video claims a shared subtitle. The fixture writes files under its
 * TempDir, builds each request from a library id, a scope of video paths, settings and server
 * "srv", and parses a successful body. moves reduces a plan to a map from original to new subtitle
 * paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace std::string_literals;

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::call_command;

class PreviewRenames : public ::testing::Test {
 protected:
  std::string at(const std::string& relative) const { return (dir_.path() / relative).string(); }
  // The default body is a one-cue SRT. Parent folders are created first, so nested paths such as
  // "Films/Extras.sdh/Blue.mkv" can be written in one call.
  void put(const std::string& relative, std::string_view bytes = "1\n00:00:01,000 --> 00:00:02,000\nHi\n") {
    fs::create_directories((dir_.path() / relative).parent_path());
    testing::write_file(dir_.path() / relative, bytes);
  }
  // The tv section is always an empty object, so only general and movies vary between tests.
  static Json settings(Json general = Json::object(), Json movies = Json::object()) {
    return {{"general", general}, {"movies", movies}, {"tv", Json::object()}};
  }
  CommandAnswer preview(const Json& scope, const Json& s, const std::string& library = "2") {
    return call_command("preview_renames", Json{{"request",
                                                 {{"library_id", library},
                                                  {"scope", scope},
                                                  {"settings", s},
                                                  {"server_id", "srv"}}}});
  }
  // On a failed answer the expectation records the body, and an empty object stands in for the
  // plan so the test goes on without parsing an error message.
  Json result(const Json& scope, const Json& s, const std::string& library = "2") {
    auto answer = preview(scope, s, library);
    EXPECT_TRUE(answer.ok) << answer.body;
    return answer.ok ? Json::parse(answer.body) : Json::object();
  }
  // Original path → new path of each subtitle operation.
  std::map<std::string, std::string> moves(const Json& r) {
    std::map<std::string, std::string> out;
    for (const auto& op : r["subtitle_operations"]) out[op["original_path"]] = op["new_path"];
    return out;
  }
  testing::TempDir dir_;
};

// Sections are checked in the order general, movies, tv: a settings value that is text and not an
// object reports general missing first, and movies is reported before tv. skipSubtitles set to
// true yields the empty plan. Only the boolean counts: the text "true" still produces one subtitle
// operation. A scope that is empty, with every section null, also yields the empty plan.
TEST_F(PreviewRenames, SectionsAreCheckedInOrderBeforeSkipping) {
  const Json skip = {{"subtitles", {{"skipSubtitles", true}}}};
  EXPECT_EQ(preview(Json::array(), Json::object()).body, "Missing general settings");
  EXPECT_EQ(preview(Json::array(), "x").body, "Missing general settings");
  EXPECT_EQ(preview(Json::array(), {{"general", skip}, {"tv", 1}}).body, "Missing movie settings");
  EXPECT_EQ(preview(Json::array(), {{"general", skip}, {"movies", 1}}).body, "Missing TV settings");

  put("Show/Ep01.mkv", "v");
  put("Show/Ep01_fr.srt");
  // The empty plan holds all five arrays, each with no entries, rather than leaving keys out.
  const Json empty = Json::parse(R"({"video_operations":[],"subtitle_operations":[],"warnings":[],"blocking_errors":[],"missing_files":[]})");
  EXPECT_EQ(result({at("Show/Ep01.mkv")}, settings(skip)), empty);
  EXPECT_EQ(result(Json::array(), {{"general", nullptr}, {"movies", nullptr}, {"tv", nullptr}}), empty);
  const Json as_text = {{"subtitles", {{"skipSubtitles", "true"}}}};
  EXPECT_EQ(result({at("Show/Ep01.mkv")}, settings(as_text))["subtitle_operations"].size(), 1u);
}

// Traced: "Ep01_fr.srt" becomes "Ep01.fr.srt", so an underscore tag turns into a dot tag.
// "Ep01.de.SRT" keeps its name, extension case included. "Ep01 (2).srt" has no tag and becomes
// "Ep01.srt". "Ep012.srt" is left out, because "Ep01" does not end a word there.
TEST_F(PreviewRenames, NamesFollowTheVideo) {
  put("Show/Ep01.mkv", "v");
  put("Show/Ep01_fr.srt");
  put("Show/Ep01.de.SRT");
  put("Show/Ep01 (2).srt");
  put("Show/Ep012.srt");  // another video's
  const auto before = fs::last_write_time(dir_.path() / "Show");
  Json r = result({at("Show/Ep01.mkv")}, settings());
  EXPECT_EQ(moves(r), (std::map<std::string, std::string>{{at("Show/Ep01_fr.srt"), at("Show/Ep01.fr.srt")},
                                                          {at("Show/Ep01.de.SRT"), at("Show/Ep01.de.SRT")},
                                                          {at("Show/Ep01 (2).srt"), at("Show/Ep01.srt")}}));
  for (const auto& op : r["subtitle_operations"]) {
    EXPECT_EQ(op["operation_type"], "rename");
    EXPECT_TRUE(op["backup_path"].is_null());
    const std::string id = op["operation_id"];
    // The id is "subtitle_" (9 characters) followed by a 36-character UUID. UUID index 14, at id
    // index 23, must be the version digit '4', and UUID index 19 must be one of the variant digits
    // 8, 9, a or b, as a random version-4 UUID has.
    ASSERT_EQ(id.size(), 45u);
    EXPECT_TRUE(id.starts_with("subtitle_"));
    EXPECT_EQ(id[9 + 14], '4');
    EXPECT_NE(std::string("89ab").find(id[9 + 19]), std::string::npos) << id;
  }
  // A preview writes nothing: the folder's modification time is unchanged and it still holds
  // exactly the five files put there.
  EXPECT_EQ(fs::last_write_time(dir_.path() / "Show"), before);  // nothing written
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "Show"), fs::directory_iterator()), 5);
}

// The movie rules apply for library ids "movies_1" and "movie". The folder name "Extras.sdh" must
// come through untouched, which shows that only the file name is rewritten. Under "strip",
// "Blue.sdh.srt" becomes "Blue.srt" and "Blue.en.SDH.srt" becomes "Blue.SDH.srt". Under
// "normalize", the lower-case ".sdh" becomes ".forced". "append_unk" turns the untagged "Blue.srt"
// into "Blue.unk.srt", and "keep" leaves it as it is.
TEST_F(PreviewRenames, MovieRules) {
  put("Films/Extras.sdh/Blue.mkv", "v");
  put("Films/Extras.sdh/Blue.sdh.srt");
  put("Films/Extras.sdh/Blue.en.SDH.srt");
  put("Films/Extras.sdh/Blue.srt");
  const std::string folder = "Films/Extras.sdh/";
  const Json video = {at(folder + "Blue.mkv")};
  auto with = [](const char* sdh, const char* unknown) {
    return settings(Json::object(), {{"subtitles", {{"forcedSdhHandling", sdh}, {"unknownSubtitleHandling", unknown}}}});
  };
  // "strip" and "normalize" change only the file name; ".SDH" stays; "append_unk" marks the untagged one.
  EXPECT_EQ(moves(result(video, with("strip", "append_unk"), "movies_1")),
            (std::map<std::string, std::string>{{at(folder + "Blue.sdh.srt"), at(folder + "Blue.srt")},
                                                 {at(folder + "Blue.en.SDH.srt"), at(folder + "Blue.SDH.srt")},
                                                 {at(folder + "Blue.srt"), at(folder + "Blue.unk.srt")}}));
  EXPECT_EQ(moves(result(video, with("normalize", "keep"), "movie")),
            (std::map<std::string, std::string>{{at(folder + "Blue.sdh.srt"), at(folder + "Blue.forced.srt")},
                                                 {at(folder + "Blue.en.SDH.srt"), at(folder + "Blue.SDH.srt")},
                                                 {at(folder + "Blue.srt"), at(folder + "Blue.srt")}}));
  // "Movies" is no movie library.
  EXPECT_EQ(moves(result(video, with("normalize", "append_unk"), "Movies"))[at(folder + "Blue.sdh.srt")],
            at(folder + "Blue.sdh.srt"));
}

// With convertToUtf8 on, the files starting with the UTF-16 byte-order marks and the empty file
// become "convert" operations, each with a backup at the original path plus ".backup". A convert
// can also rename: the Blue subtitle's ".en.sdh" becomes ".forced" under "normalize". A UTF-8
// mark, plain text, UTF-16-looking bytes with no mark, an unreadable file and the oversized files
// stay plain "rename" operations with no backup.
TEST_F(PreviewRenames, ConversionsToUtf8) {
  put("Films/Blue Harbor (2004)/Blue Harbor (2004).mkv", "v");
  put("Films/Blue Harbor (2004)/Blue Harbor (2004).en.sdh.srt", std::string("\xFF\xFE") + "H\0i\0"s);
  put("Films/a.mkv", "v");
  put("Films/a.empty.srt", "");
  put("Films/a.be.srt", "\xFE\xFF\0H"s);
  put("Films/a.bom.srt", "\xEF\xBB\xBFHi");
  put("Films/a.plain.srt", "Hi");
  put("Films/a.nobom.srt", "H\0i\0"s);
  fs::create_symlink("/proc/self/mem", dir_.path() / "Films/a.unread.srt");  // opens, but the read fails
  // Sparse files of 1 GiB: a UTF-16 one too large to convert is renamed as it is, with a warning.
  put("Films/a.huge.srt", "\xFF\xFE"s);
  put("Films/a.hugeplain.srt", "Hi");
  // 1u << 30 is 1,073,741,824 bytes, far above the 64 MiB (67,108,864 bytes) limit. Only the
  // UTF-16 file warns, so the plain one, which needs no conversion, is renamed without a warning.
  for (const char* name : {"Films/a.huge.srt", "Films/a.hugeplain.srt"}) fs::resize_file(at(name), 1u << 30);
  // A pipe under a subtitle's name is no subtitle: opening it to read would wait for a writer.
  ASSERT_EQ(::mkfifo(at("Films/a.pipe.srt").c_str(), 0644), 0);
  const Json s = settings({{"subtitles", {{"convertToUtf8", true}}}}, {{"subtitles", {{"forcedSdhHandling", "normalize"}}}});
  Json r = result({at("Films/Blue Harbor (2004)/Blue Harbor (2004).mkv"), at("Films/a.mkv")}, s, "movies");
  std::map<std::string, Json> ops;
  for (const auto& op : r["subtitle_operations"]) ops[op["original_path"]] = op;
  const std::string blue = at("Films/Blue Harbor (2004)/Blue Harbor (2004).en.sdh.srt");
  EXPECT_EQ(ops[blue]["operation_type"], "convert");
  EXPECT_EQ(ops[blue]["new_path"], at("Films/Blue Harbor (2004)/Blue Harbor (2004).forced.srt"));
  EXPECT_EQ(ops[blue]["backup_path"], blue + ".backup");
  for (const char* name : {"a.empty.srt", "a.be.srt"}) {
    EXPECT_EQ(ops[at(std::string("Films/") + name)]["operation_type"], "convert") << name;
    EXPECT_EQ(ops[at(std::string("Films/") + name)]["backup_path"], at(std::string("Films/") + name) + ".backup");
  }
  for (const char* name : {"a.bom.srt", "a.plain.srt", "a.nobom.srt", "a.unread.srt", "a.huge.srt", "a.hugeplain.srt"}) {
    EXPECT_EQ(ops[at(std::string("Films/") + name)]["operation_type"], "rename") << name;
    EXPECT_TRUE(ops[at(std::string("Films/") + name)]["backup_path"].is_null()) << name;
  }
  // The FIFO gets no operation at all, not even a rename, so it is never opened.
  EXPECT_EQ(ops.count(at("Films/a.pipe.srt")), 0u);
  // In the order the folder's listing gave the files.
  std::vector<std::string> warnings = r["warnings"];
  // Sorting makes the comparison independent of the listing order. The unread file's warning wraps
  // the encoding-detection error, including its "os error 5" text.
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          at("Films/a.huge.srt") + " is larger than 64 MiB: a subtitle that large is not converted",
                          "Could not detect encoding for " + at("Films/a.unread.srt") + ": Failed to read file " +
                              at("Films/a.unread.srt") + ": Input/output error (os error 5)"}))
      << r.dump();
  // Subtitle problems show up only as warnings: they never add video operations or blocking
  // errors.
  EXPECT_EQ(r["video_operations"], Json::array());
  EXPECT_EQ(r["blocking_errors"], Json::array());
}

// "Movie 2.en.srt" fits both stems: after "Movie" the next character is a space, which ends a
// word. With both videos in scope it is claimed once, by the longer stem "Movie 2", and keeps its
// name. Listing "Movie.mkv" twice in the scope adds no second operation.
TEST_F(PreviewRenames, OneSubtitleGoesToTheVideoWithTheLongestStem) {
  put("Films/Movie.mkv", "v");
  put("Films/Movie 2.mkv", "v");
  put("Films/Movie 2.en.srt");
  Json r = result({at("Films/Movie.mkv"), at("Films/Movie 2.mkv"), at("Films/Movie.mkv")}, settings());
  ASSERT_EQ(r["subtitle_operations"].size(), 1u) << r.dump();
  EXPECT_EQ(r["subtitle_operations"][0]["new_path"], at("Films/Movie 2.en.srt"));
  // Alone, the shorter stem claims it.
  r = result({at("Films/Movie.mkv")}, settings());
  // Claimed by "Movie", the " 2" is dropped while the "en" tag is kept.
  EXPECT_EQ(moves(r)[at("Films/Movie 2.en.srt")], at("Films/Movie.en.srt"));
}

}  // namespace
}  // namespace kestrova
