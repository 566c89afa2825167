/*
 * Unit tests for find_subtitle_files, subtitle_language_tag and detect_text_encoding, run on files
 * written to a TempDir. found_beside reduces each discovered file to its name and tag. It also
 * asserts that discovery alone plans nothing: the new path equals the path, and there are no
 * notes, no encoding and no conversion. Results are compared as sets by name, since directory
 * listing order varies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "subtitle/subtitle_files.h"
#include "support/test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Ordering goes by name alone, so a set keeps one entry per file name, while equality also
// compares the tag. PrintTo shows a missing tag as "-" in gtest failure messages.
struct Found {
  std::string name;
  std::optional<std::string> language;
  bool operator<(const Found& o) const { return name < o.name; }
  bool operator==(const Found&) const = default;
  friend void PrintTo(const Found& f, std::ostream* os) { *os << f.name << " [" << f.language.value_or("-") << "]"; }
};

// The names found beside a video (listing order is the platform's, so compared as a set).
std::set<Found> found_beside(const fs::path& video) {
  std::set<Found> out;
  for (const auto& f : find_subtitle_files(video.string())) {
    EXPECT_EQ(f.path, f.new_path);
    EXPECT_EQ(fs::path(f.path).parent_path(), video.parent_path());
    EXPECT_TRUE(f.notes.empty());
    EXPECT_FALSE(f.encoding.has_value());
    EXPECT_FALSE(f.needs_conversion);
    out.insert({fs::path(f.path).filename().string(), f.language});
  }
  return out;
}

// The extension match ignores case (".srt", ".SRT", ".Srt" and ".ass" all count), but the stem
// match does not: "show - s01e01.de.srt" is left out. Names whose last extension is ".bak" or
// ".txt", the other episode's subtitle and a folder named like a subtitle are all excluded. The
// "_fr" after the stem reads as the tag "fr".
TEST(FindSubtitleFiles, KeepsTheVideosOwnSubtitlesWithTheirTags) {
  TempDir dir;
  const fs::path season = dir.path() / "Season 01";
  fs::create_directories(season);
  for (const char* name : {"Show - S01E01.mkv", "Show - S01E01.en.srt", "Show - S01E01.ENG.SRT",
                           "Show - S01E01_fr.ass", "Show - S01E02.en.srt", "show - s01e01.de.srt",
                           "Show - S01E01.srt.bak", "Show - S01E01.en.Srt", "Show - S01E01.en.SRt.txt"}) {
    write_file(season / name, "1\n");
  }
  fs::create_directories(season / "Show - S01E01.srt");  // a folder with a subtitle's name

  EXPECT_EQ(found_beside(season / "Show - S01E01.mkv"),
            (std::set<Found>{{"Show - S01E01.en.srt", "en"},
                             {"Show - S01E01.ENG.SRT", "ENG"},
                             {"Show - S01E01_fr.ass", "fr"},
                             {"Show - S01E01.en.Srt", "en"}}));
}

// After the stem, a space, "(", "-", "_" or "." ends the word, but a digit or a letter does not.
// So "S01E1" does not claim "S01E10.en.srt", and "Film" does not claim "Filmography.srt".
// "Film.en.forced.srt" has the tag "forced", the last piece, and the parenthesised names carry no
// tag.
TEST(FindSubtitleFiles, AVideoClaimsOnlyNamesWhereItsStemEndsAWord) {
  TempDir dir;
  for (const char* name : {"Show - S01E1.mkv", "Show - S01E10.en.srt", "Show - S01E1.fr.vtt", "Film.mkv",
                           "Filmography.srt", "Film.srt", "Film (forced).ssa", "Film-1.srt", "Film.en.forced.srt",
                           "Film_2.srt", "Show - S01E01.mkv", "Show - S01E01 (forced).srt",
                           "Show - S01E01 Extra.vtt", "Show - S01E01\xC3\xA9.srt"}) {
    write_file(dir.path() / name, "");
  }
  EXPECT_EQ(found_beside(dir.path() / "Show - S01E1.mkv"), (std::set<Found>{{"Show - S01E1.fr.vtt", "fr"}}));
  EXPECT_EQ(found_beside(dir.path() / "Film.mkv"),
            (std::set<Found>{{"Film.srt", std::nullopt},
                             {"Film (forced).ssa", std::nullopt},
                             {"Film-1.srt", std::nullopt},
                             {"Film.en.forced.srt", "forced"},
                             {"Film_2.srt", std::nullopt}}));
  // "é" is a letter: "Show - S01E01é" is another name, not this episode.
  EXPECT_EQ(found_beside(dir.path() / "Show - S01E01.mkv"),
            (std::set<Found>{{"Show - S01E01 (forced).srt", std::nullopt}, {"Show - S01E01 Extra.vtt", std::nullopt}}));
}

// A link to an existing file is followed and listed under the link's own path, while a dangling
// link is skipped. The file name that is not UTF-8 is still found, reported with the replacement
// character's bytes in place of the bad byte. A missing folder, a file used as a folder and an
// empty path each give an empty list, not an error.
TEST(FindSubtitleFiles, FollowsLinksAndSkipsWhatItCannotRead) {
  TempDir dir;
  write_file(dir.path() / "Movie.mkv", "");
  write_file(dir.path() / "elsewhere.txt", "");
  fs::create_symlink(dir.path() / "elsewhere.txt", dir.path() / "Movie.en.srt");
  fs::create_symlink(dir.path() / "missing.txt", dir.path() / "Movie.de.srt");
  write_file(dir.path() / "Movie.\xFF.srt", "");  // a name that is not UTF-8

  auto files = find_subtitle_files((dir.path() / "Movie.mkv").string());
  std::set<std::string> paths;
  for (const auto& f : files) paths.insert(f.path);
  EXPECT_EQ(paths, (std::set<std::string>{(dir.path() / "Movie.en.srt").string(),
                                          (dir.path() / "Movie.\xEF\xBF\xBD.srt").string()}));

  EXPECT_TRUE(find_subtitle_files((dir.path() / "no such folder" / "Movie.mkv").string()).empty());
  EXPECT_TRUE(find_subtitle_files((dir.path() / "Movie.mkv" / "x.mkv").string()).empty());  // a file as folder
  EXPECT_TRUE(find_subtitle_files("").empty());
}

// The tag is the last piece of the stem when that piece is made only of letters. Digits ("2"), a
// hyphen ("pt-BR"), a space ("The Movie"), parentheses and "_" alone all give no tag. Only the
// text after the last dot counts as the extension. Multi-byte UTF-8 letters count as letters, and
// a leading dot still leaves "en" to read.
TEST(SubtitleLanguageTag, ReadsTheLastAlphabeticPiece) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Show.S01E01.en.srt", "en"},
      {"Show_eng.srt", "eng"},
      {"Movie_en.forced.srt", "forced"},
      {"Film.en.sdh.srt", "sdh"},
      {"Movie.pt-BR.srt", std::nullopt},
      {"Movie.2.srt", std::nullopt},
      {"The Movie.srt", std::nullopt},
      // A one-word stem is read as it stands; beside a video only what follows the video's stem
      // is read, so "Film.srt" beside "Film.mkv" has no tag (see the discovery test).
      {"Movie.srt", "Movie"},
      {"Film (2004).srt", std::nullopt},
      {"Movie.srt_en", "Movie"},  // the extension is "srt_en": the stem is "Movie"
      {"Movie", std::nullopt},
      {"", std::nullopt},
      {"/media/Film/Film.de.srt", "de"},
      {"Film._.srt", std::nullopt},
      {"Film.fran\xC3\xA7" "ais.srt", "fran\xC3\xA7" "ais"},
      {"Film.\xE6\x97\xA5\xE6\x9C\xAC.srt", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {".en.srt", "en"},
  };
  for (const auto& [name, tag] : cases) EXPECT_EQ(subtitle_language_tag(name), tag) << name;
}

// Only byte-order marks at the very start count. A lone "\xFE" or a partial UTF-8 mark reads as
// utf-8 with no mark, and marks at offset 1024 are ignored. The four bytes "\xFF\xFE\x00\x00" are
// reported as utf-16le. A file of no bytes is reported as "empty".
TEST(DetectTextEncoding, JudgesTheFirstBytes) {
  TempDir dir;
  struct Case {
    std::string bytes;
    std::string encoding;
    bool has_bom;
  };
  std::string utf16_late_mark(5000, 'a');
  utf16_late_mark.replace(1024, 2, "\xFF\xFE");
  std::string bom_after_1024 = std::string(1024, 'x') + "\xEF\xBB\xBF";
  const Case cases[] = {
      {"", "empty", false},
      {"\xEF\xBB\xBF", "utf-8", true},
      {"\xEF\xBB\xBFhello", "utf-8", true},
      {std::string("\xFF\xFE\x00\x00", 4), "utf-16le", true},
      {"\xFE\xFF", "utf-16be", true},
      {"\xFE", "utf-8", false},
      {"\xEF\xBB", "utf-8", false},
      {"plain ASCII\n", "utf-8", false},
      {"\xE9t\xE9", "utf-8", false},  // a legacy code page is not told apart
      {utf16_late_mark, "utf-8", false},
      {bom_after_1024, "utf-8", false},
  };
  int i = 0;
  for (const auto& c : cases) {
    const fs::path file = dir.path() / std::string("f").append(std::to_string(i++));
    write_file(file, c.bytes);
    auto r = detect_text_encoding(file.string());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->encoding, c.encoding) << i;
    EXPECT_EQ(r->has_bom, c.has_bom) << i;
  }
}

// The message keeps the path exactly as given, "/./" included, followed by the system error text
// and number. A missing file fails on open (error 2), while a directory opens but fails on read
// (error 21).
TEST(DetectTextEncoding, NamesThePathAsGivenWhenItFails) {
  TempDir dir;
  const std::string missing = dir.str() + "/./nothing.srt";
  EXPECT_EQ(detect_text_encoding(missing).error(),
            "Failed to open file " + missing + ": No such file or directory (os error 2)");
  EXPECT_EQ(detect_text_encoding(dir.str()).error(),
            "Failed to read file " + dir.str() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace kestrova
