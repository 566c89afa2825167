/*
 * Tests the video rename preview commands against real files under a MediaHome home, mostly
 * through preview_video_renames and once through preview_renames. They check the new paths
 * proposed from the episode and movie templates and from the season folder and file name, the
 * path-length warning, the subtitle renames found beside each video, the videos missing on disk,
 * and the settings sections the command requires. A helper named subtitle_folders_listed counts
 * folder listings, which shows that a repeated preview lists only folders changed since its last
 * listing. One test pins whole answers byte for byte, after the media path, a long name and the
 * random operation ids are masked. tree() shows that a preview writes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include <thread>

#include "core/system_calls.h"
#include "subtitle/subtitle_files.h"
#include "support/media_home.h"
#include "video_rename/preview_video_renames.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::call_command;

// The pattern is "subtitle_" followed by a lowercase version-4 UUID: the third group starts with 4
// and the fourth with 8, 9, a or b.
const std::regex kSubtitleId("^subtitle_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

class PreviewVideoRenames : public testing::MediaHome {
 protected:
  static Json sections(Json extra = Json::object()) {
    // The preview command needs all three sections; an empty object for each is enough.
    Json s = {{"general", Json::object()}, {"movies", Json::object()}, {"tv", Json::object()}};
    // update replaces whole top-level keys, so passing "general" or "templates" in extra
    // overwrites that entry rather than merging into it.
    s.update(extra);
    return s;
  }
  CommandAnswer preview(const Json& scope, const Json& settings = sections()) {
    // Every preview uses library_id "1" and server id "srv"; the raw answer is returned so a test
    // can read an error body.
    return call_command("preview_video_renames", Json{{"request",
                                                       {{"library_id", "1"},
                                                        {"scope", scope},
                                                        {"settings", settings},
                                                        {"server_id", "srv"}}}});
  }
  Json result(const Json& scope, const Json& settings = sections()) {
    auto answer = preview(scope, settings);
    EXPECT_TRUE(answer.ok) << answer.body;
    // On failure this records the failure and returns an empty object, so the checks that follow
    // fail on that object.
    return answer.ok ? Json::parse(answer.body) : Json::object();
  }
  // Every path under the home, so a test can see that nothing was written.
  std::vector<std::string> tree() const {
    std::vector<std::string> out;
    // The listing takes in the whole home, logs included, and is sorted so that two listings
    // compare directly.
    for (const auto& e : fs::recursive_directory_iterator(home_.path())) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(EpisodePaths, Classification) {
  // Both Windows and POSIX separators are read, and a "Season N" folder makes an episode whatever
  // its case. Without such a folder, S01E02 in the name is expected to count but S02E02 is not,
  // and "Season01" without a space does not count as a season folder.
  EXPECT_TRUE(is_episode_path("D:\\TV\\Show\\Season 01\\Show - S01E02.mkv"));
  EXPECT_TRUE(is_episode_path("/data/tv/Show/Season 2/Show - S02E03.mkv"));
  EXPECT_TRUE(is_episode_path("/data/tv/Show/Show S01E02.mkv"));
  EXPECT_TRUE(is_episode_path("/data/tv/Show/SEASON 2/x.mkv"));
  EXPECT_FALSE(is_episode_path("/data/tv/Show/Show S02E02.mkv"));
  EXPECT_FALSE(is_episode_path("/data/tv/Show/Season01/Show.S01E02.mkv"));
  EXPECT_FALSE(is_episode_path("/data/movies/Heat (1995)/Heat (1995).mkv"));
}

TEST_F(PreviewVideoRenames, EpisodeValuesComeFromFoldersAndFileName) {
  const Json settings = sections({{"templates", {{"episode", "{showTitle} {season} {episode} {parentTitle}"}}}});
  // Each proposal is "Season NN/" followed by the template. For example, "Season  3 " reads as 3
  // and "Season 1x" as 1. "Staffel 2" is no season folder, so s01 comes from the name. A season
  // folder wins over S02 in the name. The form 3x07, Arabic-Indic digits and an overflowing season
  // fall back to 1. "season -2" stays -2 without padding. Without a show folder the show is
  // "Show".
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"D:\\TV\\Lost\\Season 01\\Lost - S01E02.mkv", "Season 01/Lost 1 2 Season 01.mkv"},
      {"Season 4/Pilot S01E02.mkv", "Season 04/Show 4 2 Season 04.mkv"},
      {"/tv/Show/Season 03/Show - S03E07.mkv", "Season 03/Show 3 7 Season 03.mkv"},
      {"/tv/Show/Season  3 /Show - S03E07.mkv", "Season 03/Show 3 7 Season 03.mkv"},
      {"/tv/Show/Season 1x/Show - S01E07.mkv", "Season 01/Show 1 7 Season 01.mkv"},
      {"/tv/Show/Staffel 2/Show s01e07.mkv", "Season 01/Show 1 7 Season 01.mkv"},
      {"/tv/Show/Season 01/Show - 3x07.mkv", "Season 01/Show 1 1 Season 01.mkv"},
      {"/tv/Show/Season 01/Show - S02E05.mkv", "Season 01/Show 1 5 Season 01.mkv"},
      {"/tv/Show/Season 01/Show - S01E\u0660\u0665.mkv", "Season 01/Show 1 1 Season 01.mkv"},
      {"/tv/Show/Season 99999999999/x.mkv", "Season 01/Show 1 1 Season 01.mkv"},
      {"/tv/Show/season -2/x.mkv", "Season -2/Show -2 1 Season -2.mkv"},
  };
  for (const auto& [path, proposed] : rows) {
    Json r = result({path}, settings);
    ASSERT_EQ(r["video_operations"].size(), 1u) << path;
    EXPECT_EQ(r["video_operations"][0]["new_path"], proposed) << path;
    EXPECT_EQ(r["video_operations"][0]["operation_id"], "episode_local");
  }
  // The default template.
  Json r = result({"/tv/Lost/Season 01/Lost - S01E02.mkv"});
  // The default template adds the show and SxxEyy in front of the file's own stem "Lost - S01E02".
  EXPECT_EQ(r["video_operations"][0]["new_path"], "Season 01/Lost - S01E02 - Lost - S01E02.mkv");
}

TEST_F(PreviewVideoRenames, MovieProposals) {
  Json r = result({"/data/movies/Heat (1995)/Heat (1995).mkv", "/data/movies/What If?.mkv"});
  ASSERT_EQ(r["video_operations"].size(), 2u);
  EXPECT_EQ(r["video_operations"][0]["new_path"], "Heat (1995)/Heat (1995).mkv");
  EXPECT_EQ(r["video_operations"][0]["operation_id"], "movie_local");
  // The "?" is dropped from the folder name but becomes "_" in the file name.
  EXPECT_EQ(r["video_operations"][1]["new_path"], "What If/What If_.mkv");
  EXPECT_EQ(r["warnings"], Json::array());  // movies get no checks here
  r = result({"/m/Heat.mkv"}, sections({{"templates", {{"movie", "[{title}] x"}}}}));
  // There is no year here, so the folder is just "Heat", and the brackets around {title} do not
  // appear in the result.
  EXPECT_EQ(r["video_operations"][0]["new_path"], "Heat/Heat x.mkv");
}

TEST_F(PreviewVideoRenames, PathLengthWarning) {
  // "Season 01/" (10 bytes) + title + ".mkv" (4 bytes).
  auto episode = [](std::size_t bytes) { return "/tv/Show/Season 01/" + std::string(bytes - 14, 'a') + ".mkv"; };
  const Json tmpl = {{"templates", {{"episode", "{title}"}}}};
  // In episode(256) the proposal is 10 + 242 + 4 = 256 bytes and is warned; episode(255) gives 255
  // and is not. The length measured is that of the proposed relative path, not the original, which
  // is 9 bytes longer.
  Json r = result({episode(256), episode(255)}, sections(tmpl));
  ASSERT_EQ(r["warnings"].size(), 1u);
  EXPECT_EQ(r["warnings"][0], "Path too long (256): Season 01/" + std::string(242, 'a') + ".mkv");
  Json off = sections(tmpl);
  off["general"] = {{"safety", {{"pathLengthCheck", false}}}};
  EXPECT_EQ(result({episode(300)}, off)["warnings"], Json::array());
  // Only false turns the check off; the string "no" leaves the warning on.
  off["general"] = {{"safety", {{"pathLengthCheck", "no"}}}};
  EXPECT_EQ(result({episode(300)}, off)["warnings"].size(), 1u);
  // The separators of a kept season folder are no invalid characters.
  EXPECT_EQ(result({"/tv/Show/Season 01/a?b.mkv"}, sections(tmpl))["warnings"], Json::array());
}

TEST_F(PreviewVideoRenames, SubtitlesOfAMappedVideo) {
  // The video is sent in server form, and the subtitles come back in local form. The .eng tag is
  // kept, " (forced)" is dropped, and "S01E010" does not match S01E01, so it gets no operation.
  put("TV/Show/Season 01/Show - S01E01.mkv", "v");
  put("TV/Show/Season 01/Show - S01E01.eng.srt", "s");
  put("TV/Show/Season 01/Show - S01E01 (forced).srt", "s");
  put("TV/Show/Season 01/Show - S01E010.srt", "s");  // another episode's
  const auto before = tree();
  Json r = result({"/data/media/TV/Show/Season 01/Show - S01E01.mkv"});
  ASSERT_EQ(r["subtitle_operations"].size(), 2u) << r.dump();
  // Keyed by original path, so the checks do not depend on the order of the operations.
  std::map<std::string, std::string> moves;
  for (const auto& op : r["subtitle_operations"]) {
    moves[op["original_path"]] = op["new_path"];
    EXPECT_EQ(op["operation_type"], "rename");
    EXPECT_TRUE(op["backup_path"].is_null());
    EXPECT_TRUE(std::regex_match(op["operation_id"].get<std::string>(), kSubtitleId)) << op["operation_id"];
  }
  EXPECT_EQ(moves[local("TV/Show/Season 01/Show - S01E01.eng.srt")], local("TV/Show/Season 01/Show - S01E01.eng.srt"));
  EXPECT_EQ(moves[local("TV/Show/Season 01/Show - S01E01 (forced).srt")], local("TV/Show/Season 01/Show - S01E01.srt"));
  EXPECT_NE(r["subtitle_operations"][0]["operation_id"], r["subtitle_operations"][1]["operation_id"]);

  Json again = result({"/data/media/TV/Show/Season 01/Show - S01E01.mkv"});
  // Operation ids are drawn anew on every preview, so the same subtitle gets a different id each
  // time.
  EXPECT_NE(again["subtitle_operations"][0]["operation_id"], r["subtitle_operations"][0]["operation_id"]);
  EXPECT_EQ(tree(), before);  // nothing written, nothing logged
}

TEST_F(PreviewVideoRenames, OneSubtitleGoesToOneVideo) {
  // "Movie 2.en.srt" also begins with "Movie", yet it must go to "Movie 2.mkv" alone. Both scope
  // orders are tried, the second with a repeated video.
  put("Films/Movie.mkv", "v");
  put("Films/Movie 2.mkv", "v");
  put("Films/Movie 2.en.srt", "s");
  for (const Json& scope : {Json{local("Films/Movie.mkv"), local("Films/Movie 2.mkv")},
                            Json{local("Films/Movie 2.mkv"), local("Films/Movie.mkv"), local("Films/Movie 2.mkv")}}) {
    Json r = result(scope);
    ASSERT_EQ(r["subtitle_operations"].size(), 1u) << r.dump();
    EXPECT_EQ(r["subtitle_operations"][0]["new_path"], local("Films/Movie 2.en.srt"));
    EXPECT_EQ(r["video_operations"].size(), 2u);  // the repeated video counts once
  }
}

// Which subtitle files lie beside each video, from a preview's answer (the operation ids are new
// every time).
std::map<std::string, std::string> subtitle_moves(const nlohmann::json& answer) {
  std::map<std::string, std::string> moves;
  // Keyed by original path, so the changing ids and the order of the operations play no part in a
  // comparison.
  for (const auto& op : answer["subtitle_operations"]) moves[op["original_path"]] = op["new_path"];
  return moves;
}

// Waits until the clock file changes are stamped with has passed the folders' last change, so a
// listing made now is one a later preview may keep.
void wait_until_folders_settle(const std::vector<fs::path>& folders) {
  auto later = [](const timespec& a, const timespec& b) {
    // This is a strict order on timespecs: seconds first, then nanoseconds.
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
  };
  for (const auto& folder : folders) {
    // For each folder, the loop sleeps in 2 ms steps until the file-change clock reads strictly
    // later than the folder's st_ctim.
    const timespec changed = sys::path_status(folder.string())->st_ctim;
    while (!later(sys::file_change_clock(), changed)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST_F(PreviewVideoRenames, APreviewAgainListsOnlyFoldersThatChanged) {
  put("Films/Alien (1979)/Alien.mkv", "v");
  put("Films/Alien (1979)/Alien.en.srt", "s");
  put("Films/Heat.mkv", "v");
  put("Films/Heat.fr.srt", "s");
  put("Films/Primer.mkv", "v");
  put("Elsewhere/real.srt", "s");
  fs::create_symlink(local("Elsewhere/real.srt"), local("Films/Primer.it.srt"));
  const Json scope = {"/data/media/Films/Alien (1979)/Alien.mkv", "/data/media/Films/Heat.mkv",
                      "/data/media/Films/Primer.mkv"};
  // The wait comes before the first preview, so the listings it makes can be kept for later
  // previews.
  wait_until_folders_settle({local("Films"), local("Films/Alien (1979)")});

  auto listed = subtitle_folders_listed();
  const Json first = result(scope);
  // The first preview lists two folders: Films and Alien (1979). Primer.it.srt is a link into
  // Elsewhere and is found through that listing.
  EXPECT_EQ(subtitle_folders_listed() - listed, 2u);
  const std::map<std::string, std::string> expected = {
      {local("Films/Alien (1979)/Alien.en.srt"), local("Films/Alien (1979)/Alien.en.srt")},
      {local("Films/Heat.fr.srt"), local("Films/Heat.fr.srt")},
      {local("Films/Primer.it.srt"), local("Films/Primer.it.srt")}};
  EXPECT_EQ(subtitle_moves(first), expected);

  // A settings edit: nothing listed again, the same subtitles.
  listed = subtitle_folders_listed();
  // Only the movie template changes here, so the kept listings serve and the subtitles stay the
  // same.
  const Json edited = result(scope, sections({{"templates", {{"movie", "{title}{ext}"}}}}));
  EXPECT_EQ(subtitle_folders_listed(), listed);
  EXPECT_EQ(subtitle_moves(edited), expected);

  // A link whose target went away is looked at again although its folder did not change.
  fs::remove(local("Elsewhere/real.srt"));
  // The dangling link is dropped even though Films is not listed again, since its count stays
  // unchanged.
  EXPECT_FALSE(subtitle_moves(result(scope)).contains(local("Films/Primer.it.srt")));
  EXPECT_EQ(subtitle_folders_listed(), listed);

  // A folder changed on disk is listed again, and only that one.
  put("Films/Heat.de.srt", "s");
  // The new file changes Films and the removal changes Alien (1979), so exactly these two are
  // listed again. Primer.it.srt stays out because its link still dangles.
  fs::remove(local("Films/Alien (1979)/Alien.en.srt"));
  listed = subtitle_folders_listed();
  const auto changed = subtitle_moves(result(scope));
  EXPECT_EQ(subtitle_folders_listed() - listed, 2u);
  EXPECT_EQ(changed, (std::map<std::string, std::string>{{local("Films/Heat.de.srt"), local("Films/Heat.de.srt")},
                                                          {local("Films/Heat.fr.srt"), local("Films/Heat.fr.srt")}}));
  // A change in the same moment as the listing before it is seen too (that listing was not kept).
  put("Films/Alien (1979)/Alien.es.srt", "s");
  EXPECT_TRUE(subtitle_moves(result(scope)).contains(local("Films/Alien (1979)/Alien.es.srt")));
}

TEST_F(PreviewVideoRenames, WithoutReadableSettingsPathsAreUsedAsGiven) {
  put("Films/Heat.mkv", "v");
  put("Films/Heat.fr.srt", "s");
  // The settings file cannot be read as JSON, so no path mapping applies.
  write_settings_text("{not json");
  // The local path finds Heat.fr.srt while the /data/media path is used unmapped. Both strings
  // differ, so two video operations come back but only one subtitle operation.
  Json r = result({local("Films/Heat.mkv"), "/data/media/Films/Heat.mkv"});
  ASSERT_EQ(r["subtitle_operations"].size(), 1u);
  EXPECT_EQ(r["subtitle_operations"][0]["new_path"], local("Films/Heat.fr.srt"));
  EXPECT_EQ(r["video_operations"].size(), 2u);
}

// The server may list a file at the path a run moved it from until it rescans: the preview names
// each video whose file is not on disk, as it was sent, so the page never sends that row.
TEST_F(PreviewVideoRenames, VideosWhoseFileIsNotOnDiskAreListed) {
  put("Movies/Present (2010).mkv", "v");
  put("Movies/Big Buck Bunny (2008)/Big Buck Bunny (2008).mkv", "v");  // where a run moved it
  // A folder with a video's name counts as present, while a link to a missing file counts as
  // missing.
  fs::create_directories(media() / "Movies/A Folder.mkv");                 // a folder counts as there
  fs::create_symlink(media() / "nowhere.mkv", media() / "Movies/Dangling.mkv");
  const Json scope = {"/data/media/Movies/Present (2010).mkv",
                      "/data/media/Movies/Big Buck Bunny.mkv",
                      local("Movies/Missing Movie (2011).mkv"),
                      "/data/media/Movies/A Folder.mkv",
                      "/data/media/Movies/Dangling.mkv",
                      "/elsewhere/Unmapped.mkv"};
  Json r = result(scope);
  // Missing videos are named exactly as they were sent, in server or local form, and an unmapped
  // path counts as missing.
  EXPECT_EQ(r["missing_files"], (Json{"/data/media/Movies/Big Buck Bunny.mkv", local("Movies/Missing Movie (2011).mkv"),
                                      "/data/media/Movies/Dangling.mkv", "/elsewhere/Unmapped.mkv"}));
  EXPECT_EQ(r["video_operations"].size(), scope.size());  // still proposed; the page rates them

  // A link to a file that is there counts as there; a video gone since the last preview is missed
  // although its folder was read before, and one put back is there again.
  fs::create_symlink(media() / "Movies/Present (2010).mkv", media() / "Movies/Linked.mkv");
  const Json again = {"/data/media/Movies/Present (2010).mkv", "/data/media/Movies/Linked.mkv"};
  EXPECT_EQ(result(again)["missing_files"], Json::array());
  fs::rename(media() / "Movies/Present (2010).mkv", media() / "Present (2010).mkv");
  EXPECT_EQ(result(again)["missing_files"], again);
  fs::rename(media() / "Present (2010).mkv", media() / "Movies/Present (2010).mkv");
  EXPECT_EQ(result(again)["missing_files"], Json::array());
}

// The answers' bytes over a small library of season folders and films, loose and in folders of
// their own: names with quotes, a backslash, a tab, non-ASCII letters and an invalid byte, a
// warning, videos not on disk. The media folder is written "<media>", a run of 230 "x" "<x230>",
// and each operation id "subtitle_<id>" once it is seen to be a fresh version-4 UUID.
TEST_F(PreviewVideoRenames, AnswersAreWrittenByteForByte) {
  for (const char* name : {"Show - S01E01.mkv", "Show - S01E01.en.srt", "Show - S01E01_fr.srt", "Show - S01E02.mkv",
                           "Show - S01E02.Fran\u00e7ais.srt", "Show - S01E03 \"Q\" a:b.mkv", "Show - S01E03 \"Q\" a:b.srt"}) {
    put(std::string("TV/Show/Season 1/") + name, "s");
  }
  put("Movies/Heat (1995).mkv", "v");
  put("Movies/Heat (1995).de.srt", "s");
  put("Movies/Heat (1995) back\\slash\ttab.srt", "s");
  put("Movies/Alien (1979)/Alien (1979).mkv", "v");
  put("Movies/Alien (1979)/Alien (1979).\xff.srt", "s");
  put("Movies/Alien (1979)/Alien (1979)_\u65e5\u672c\u8a9e.srt", std::string("\xFF\xFE") + "H");
  const Json scope = {"/data/media/TV/Show/Season 1/Show - S01E01.mkv", "/data/media/TV/Show/Season 1/Show - S01E02.mkv",
                      "/data/media/TV/Show/Season 1/Show - S01E03 \"Q\" a:b.mkv", "/data/media/Movies/Heat (1995).mkv",
                      "/data/media/Movies/Alien (1979)/Alien (1979).mkv", "/data/media/Movies/Gone (2001).mkv",
                      "/data/media/TV/Show/Season 1/Show - S01E04 " + std::string(230, 'x') + ".mkv"};
  std::set<std::string> ids;
  // This masks the media path and the 230-character run. It then checks that each id matches
  // kSubtitleId and was not seen before in either answer, and finally replaces every id with
  // "subtitle_<id>".
  auto pinned = [&](const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.body;
    std::string text = answer.body;
    auto write_as = [&](const std::string& part, const std::string& as) {
      // After a replacement, the search resumes where the replaced text began. The replacements
      // here never contain the text they replace, so the loop ends.
      for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos;) text.replace(at, part.size(), as);
    };
    write_as(media().string(), "<media>");
    write_as(std::string(230, 'x'), "<x230>");
    // The loose pattern catches any 36-character run of hex digits and dashes, so a malformed id
    // is still found and reported by the stricter check.
    const std::regex id("subtitle_[0-9a-f-]{36}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it) {
      EXPECT_TRUE(std::regex_match(it->str(), kSubtitleId)) << it->str();
      EXPECT_TRUE(ids.insert(it->str()).second) << it->str();
    }
    return std::regex_replace(text, id, "subtitle_<id>");
  };

  // The subtitles both previews find, the last one aside, written alike.
  const std::string subtitles_found =
      R"~("subtitle_operations":[{"operation_type":"rename","original_path":"<media>/TV/Show/Season 1/Show - S01E01.en.srt","new_path":"<media>/TV/Show/Season 1/Show - S01E01.en.srt","backup_path":null,"operation_id":"subtitle_<id>"},)~"
      R"~({"operation_type":"rename","original_path":"<media>/TV/Show/Season 1/Show - S01E01_fr.srt","new_path":"<media>/TV/Show/Season 1/Show - S01E01.fr.srt","backup_path":null,"operation_id":"subtitle_<id>"},)~"
      R"~({"operation_type":"rename","original_path":"<media>/TV/Show/Season 1/Show - S01E02.Français.srt","new_path":"<media>/TV/Show/Season 1/Show - S01E02.Français.srt","backup_path":null,"operation_id":"subtitle_<id>"},)~"
      R"~({"operation_type":"rename","original_path":"<media>/TV/Show/Season 1/Show - S01E03 \"Q\" a:b.srt","new_path":"<media>/TV/Show/Season 1/Show - S01E03 \"Q\" a:b.srt","backup_path":null,"operation_id":"subtitle_<id>"},)~"
      R"~({"operation_type":"rename","original_path":"<media>/Movies/Heat (1995) back\\slash\ttab.srt","new_path":"<media>/Movies/Heat (1995).srt","backup_path":null,"operation_id":"subtitle_<id>"},)~"
      R"~({"operation_type":"rename","original_path":"<media>/Movies/Heat (1995).de.srt","new_path":"<media>/Movies/Heat (1995).de.srt","backup_path":null,"operation_id":"subtitle_<id>"},)~"
      R"~({"operation_type":"rename","original_path":"<media>/Movies/Alien (1979)/Alien (1979).�.srt","new_path":"<media>/Movies/Alien (1979)/Alien (1979).srt","backup_path":null,"operation_id":"subtitle_<id>"},)~";

  // Keys come in a fixed order. Video paths stay as sent and get relative new paths, with quotes
  // and colons turned into "_", while subtitles use local paths. The warning counts 10 + 30 + 230
  // + 4 = 274 bytes for the long episode, which is not on disk and so is listed as missing, as
  // Gone is.
  EXPECT_EQ(pinned(preview(scope)),
            R"~({"video_operations":[{"operation_type":"rename","original_path":"/data/media/TV/Show/Season 1/Show - S01E01.mkv","new_path":"Season 01/Show - S01E01 - Show - S01E01.mkv","backup_path":null,"operation_id":"episode_local"},)~"
            R"~({"operation_type":"rename","original_path":"/data/media/TV/Show/Season 1/Show - S01E02.mkv","new_path":"Season 01/Show - S01E02 - Show - S01E02.mkv","backup_path":null,"operation_id":"episode_local"},)~"
            R"~({"operation_type":"rename","original_path":"/data/media/TV/Show/Season 1/Show - S01E03 \"Q\" a:b.mkv","new_path":"Season 01/Show - S01E03 - Show - S01E03 _Q_ a_b.mkv","backup_path":null,"operation_id":"episode_local"},)~"
            R"~({"operation_type":"rename","original_path":"/data/media/Movies/Heat (1995).mkv","new_path":"Heat (1995)/Heat (1995).mkv","backup_path":null,"operation_id":"movie_local"},)~"
            R"~({"operation_type":"rename","original_path":"/data/media/Movies/Alien (1979)/Alien (1979).mkv","new_path":"Alien (1979)/Alien (1979).mkv","backup_path":null,"operation_id":"movie_local"},)~"
            R"~({"operation_type":"rename","original_path":"/data/media/Movies/Gone (2001).mkv","new_path":"Gone (2001)/Gone (2001).mkv","backup_path":null,"operation_id":"movie_local"},)~"
            R"~({"operation_type":"rename","original_path":"/data/media/TV/Show/Season 1/Show - S01E04 <x230>.mkv","new_path":"Season 01/Show - S01E04 - Show - S01E04 <x230>.mkv","backup_path":null,"operation_id":"episode_local"}],)~"
            + subtitles_found +
            R"~({"operation_type":"rename","original_path":"<media>/Movies/Alien (1979)/Alien (1979)_日本語.srt","new_path":"<media>/Movies/Alien (1979)/Alien (1979).日本語.srt","backup_path":null,"operation_id":"subtitle_<id>"}],)~"
            R"~("warnings":["Path too long (274): Season 01/Show - S01E04 - Show - S01E04 <x230>.mkv"],)~"
            R"~("blocking_errors":[],)~"
            R"~("missing_files":["/data/media/Movies/Gone (2001).mkv","/data/media/TV/Show/Season 1/Show - S01E04 <x230>.mkv"]})~");

  Json local_scope = Json::array();
  // substr(12) drops the 12 characters of "/data/media/", and local() then rebuilds each path
  // under the media folder.
  for (const auto& path : scope) local_scope.push_back(local(path.get<std::string>().substr(12)));
  const Json convert = sections({{"general", {{"subtitles", {{"convertToUtf8", true}}}}}});
  // With library_id "movies" and local paths, this command proposes no video renames and lists
  // nothing as missing. With convertToUtf8 set, the Japanese-named subtitle becomes a convert with
  // a ".backup" copy of its original name.
  EXPECT_EQ(pinned(call_command("preview_renames", Json{{"request",
                                                         {{"library_id", "movies"},
                                                          {"scope", local_scope},
                                                          {"settings", convert},
                                                          {"server_id", "srv"}}}})),
            R"~({"video_operations":[],)~"
            + subtitles_found +
            R"~({"operation_type":"convert","original_path":"<media>/Movies/Alien (1979)/Alien (1979)_日本語.srt","new_path":"<media>/Movies/Alien (1979)/Alien (1979).日本語.srt","backup_path":"<media>/Movies/Alien (1979)/Alien (1979)_日本語.srt.backup","operation_id":"subtitle_<id>"}],)~"
            R"~("warnings":["Could not detect encoding for <media>/Movies/Alien (1979)/Alien (1979).�.srt: Failed to open file <media>/Movies/Alien (1979)/Alien (1979).�.srt: No such file or directory (os error 2)"],)~"
            R"~("blocking_errors":[],)~"
            R"~("missing_files":[]})~");
  // Each answer holds eight subtitle operations, and all 16 ids across the two answers are
  // distinct.
  EXPECT_EQ(ids.size(), 16u);
}

TEST_F(PreviewVideoRenames, SectionChecksAndEmptyScope) {
  auto error = [&](const Json& settings) { return preview(Json::array({"/x/a.mkv"}), settings).body; };
  // The sections are checked in the order general, movies, TV, and an array counts as having no
  // general section.
  EXPECT_EQ(error(Json::object()), "Missing general settings");
  EXPECT_EQ(error(Json::array()), "Missing general settings");
  // Presence is all that is checked: a value such as 1 passes for a section.
  EXPECT_EQ(error({{"general", 1}, {"tv", 1}}), "Missing movie settings");
  EXPECT_EQ(error({{"general", 1}, {"movies", 1}}), "Missing TV settings");
  // With an empty scope and null sections, the answer is every list empty.
  EXPECT_EQ(result(Json::array(), {{"general", nullptr}, {"movies", nullptr}, {"tv", nullptr}}),
            Json::parse(R"({"video_operations":[],"subtitle_operations":[],"warnings":[],"blocking_errors":[],"missing_files":[]})"));
}

}  // namespace
}  // namespace kestrova
