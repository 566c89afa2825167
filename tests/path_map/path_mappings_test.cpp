/*
 * Checks how a server path becomes a local path, how mappings are collected from a settings
 * document, how a local path is tested for lying under a local root, and what test_mapping reports
 * about a root. A path is matched piece by piece, with either slash as separator, against the
 * longest matching server root of the requested server. The rest is rejoined under the local root
 * with the requested separator. Letter case folds only when the platform is absent or "windows" in
 * any case. A ".." piece or a NUL byte gives no mapping.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "path_map/path_mappings.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::call_command;
using kestrova::testing::TempDir;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The platform defaults to absent, which folds letter case like a "windows" mapping.
PathMapping mapping(std::string server, std::string plex_root, std::string local_root,
                    std::optional<std::string> platform = std::nullopt) {
  return PathMapping{std::move(server), std::move(plex_root), std::move(local_root), std::move(platform)};
}

// Renders a missing result as "(none)", so each row compares one string.
std::string mapped(std::string_view path, const std::vector<PathMapping>& mappings, std::string_view server,
                   char separator) {
  return map_server_path_to_local(path, mappings, server, separator).value_or("(none)");
}

// Gives each mapping as server id, local root and platform ("-" when absent), joined by "|" and
// ended by ";", e.g. "s|/1|-;". A whole list then compares as one string.
std::string ids(const std::vector<PathMapping>& mappings) {
  std::string out;
  for (const auto& m : mappings) out += m.server_id + "|" + m.local_root + "|" + m.platform.value_or("-") + ";";
  return out;
}

}  // namespace

TEST(PathMappings, LongestServerRootWins) {
  struct Row {
    const char* server;
    const char* path;
    const char* windows_style;
    const char* linux_style;
  };
  // "/data/media" and "/data/media/" are one root once trailing separators drop. The rows show
  // that the first one listed wins, since paths under it map to D:\Media and never to F:\Other.
  const std::vector<PathMapping> windows_roots = {mapping("abc123", "/data/media", "D:\\Media"),
                                                  mapping("abc123", "/data/media/tv", "E:\\TV"),
                                                  mapping("abc123", "/data/media/", "F:\\Other")};
  const std::vector<PathMapping> linux_roots = {mapping("abc123", "/data/media", "/mnt/media"),
                                                mapping("abc123", "/data/media/tv", "/mnt/tv"),
                                                mapping("abc123", "/data/media/", "/mnt/other")};
  // "/data/media/tv/Show/S01/ep.mkv" keeps "Show/S01/ep.mkv" under the longest root
  // "/data/media/tv". Runs of separators in the path collapse. "/data/mediaextra" fails because
  // whole pieces are compared, not prefixes.
  const Row rows[] = {
      {"abc123", "/data/media/tv/Show/S01/ep.mkv", "E:\\TV\\Show\\S01\\ep.mkv", "/mnt/tv/Show/S01/ep.mkv"},
      {"abc123", "/data/media/Movies/A (2000)/A.mkv", "D:\\Media\\Movies\\A (2000)\\A.mkv",
       "/mnt/media/Movies/A (2000)/A.mkv"},
      {"abc123", "/DATA/Media/Movies/A.mkv", "D:\\Media\\Movies\\A.mkv", "/mnt/media/Movies/A.mkv"},
      {"abc123", "/data/media", "D:\\Media", "/mnt/media"},
      {"abc123", "/data/media/", "D:\\Media", "/mnt/media"},
      {"abc123", "/data/media//tv2///a.mkv", "D:\\Media\\tv2\\a.mkv", "/mnt/media/tv2/a.mkv"},
      {"abc123", "\\data\\media\\tv\\x.mkv", "E:\\TV\\x.mkv", "/mnt/tv/x.mkv"},
      {"abc123", "/data/media/./A.mkv", "D:\\Media\\.\\A.mkv", "/mnt/media/./A.mkv"},
      {"abc123", "/data/mediaextra/x.mkv", "(none)", "(none)"},
      {"abc123", "/data/mediax", "(none)", "(none)"},
      {"xyz", "/data/media/tv/a.mkv", "(none)", "(none)"},
      // A ".." piece could leave the local root: such a path has no mapping.
      {"abc123", "/data/media/../../etc/passwd", "(none)", "(none)"},
      {"abc123", "/data/media/tv/..", "(none)", "(none)"},
      {"abc123", "..\\data\\media\\x", "(none)", "(none)"},
  };
  // Each row is mapped with both root lists, and each list is rejoined with its own separator.
  for (const auto& r : rows) {
    EXPECT_EQ(mapped(r.path, windows_roots, r.server, '\\'), r.windows_style) << r.path;
    EXPECT_EQ(mapped(r.path, linux_roots, r.server, '/'), r.linux_style) << r.path;
  }
}

TEST(PathMappings, WindowsServerWithAnAddressAsItsId) {
  const std::vector<PathMapping> share = {mapping("http://nas:32400", "D:\\Plex", "\\\\nas\\plex")};
  EXPECT_EQ(mapped("D:\\Plex\\Movies\\X.mkv", share, "nas", '\\'), "\\\\nas\\plex\\Movies\\X.mkv");
  const std::vector<PathMapping> mount = {mapping("http://nas:32400", "D:\\Plex", "/mnt/nas/plex")};
  EXPECT_EQ(mapped("D:\\Plex\\Movies\\X.mkv", mount, "nas", '/'), "/mnt/nas/plex/Movies/X.mkv");
  EXPECT_EQ(mapped("d:/plex/Movies/X.mkv", mount, "https://nas:443", '/'), "/mnt/nas/plex/Movies/X.mkv");
  EXPECT_EQ(mapped("D:\\Plex\\Movies\\X.mkv", mount, "other", '/'), "(none)");
}

TEST(PathMappings, RootEdgeCases) {
  // A root with no pieces, such as "/" or "//", matches only the path "/" itself. An empty root or
  // an empty path matches nothing.
  EXPECT_EQ(mapped("/", {mapping("s", "/", "/mnt/all")}, "s", '/'), "/mnt/all");
  EXPECT_EQ(mapped("/x", {mapping("s", "/", "/mnt/all")}, "s", '/'), "(none)");
  EXPECT_EQ(mapped("/x", {mapping("s", "", "/mnt/all")}, "s", '/'), "(none)");
  EXPECT_EQ(mapped("", {mapping("s", "", "/mnt/all")}, "s", '/'), "(none)");
  // An empty local root matches nothing, so a file never lands relative to the working folder.
  EXPECT_EQ(mapped("/data/media/Movies/a.mkv", {mapping("s", "/data/media", "")}, "s", '\\'), "(none)");
  // The mapping with the empty local root is passed over rather than ending the search, so the
  // shorter root "/data" maps instead.
  EXPECT_EQ(mapped("/data/media/Movies/a.mkv", {mapping("s", "/data/media", ""), mapping("s", "/data", "/mnt")}, "s",
                   '/'),
            "/mnt/media/Movies/a.mkv");
  // A local root already ending in a separator gets no second one: "D:\" plus "Movies\a.mkv".
  EXPECT_EQ(mapped("/data/media/Movies/a.mkv", {mapping("s", "/data/media", "D:\\")}, "s", '\\'), "D:\\Movies\\a.mkv");
  EXPECT_EQ(mapped("/data/media/Movies/a.mkv", {mapping("s", "/data/media", "/")}, "s", '/'), "/Movies/a.mkv");
  // A root spelled with extra separators is the same root, and the path is cut where its pieces
  // end: the rest is never taken from the middle of a name ("x../f.mkv" stays one name).
  for (const char* root : {"/data//media", "/data///media//", "\\data\\\\media\\.\\"}) {
    EXPECT_EQ(mapped("/data/media/x../f.mkv", {mapping("s", root, "/mnt")}, "s", '/'), "/mnt/x../f.mkv") << root;
    EXPECT_EQ(mapped("/data/media/x../f.mkv", {mapping("s", root, "/mnt", "linux")}, "s", '/'), "/mnt/x../f.mkv")
        << root;
  }
  EXPECT_EQ(mapped("/data/media/tv/a.mkv", {mapping("s", "/data///media", "/m1"), mapping("s", "/data/media/tv", "/m2")},
                   "s", '/'),
            "/m2/a.mkv");
  EXPECT_EQ(mapped("//x", {mapping("s", "//", "/mnt/all")}, "s", '/'), "(none)");
  // A piece that looks like a drive is just a name.
  EXPECT_EQ(mapped("/data/X: Title/a.mkv", {mapping("s", "/data", "/mnt")}, "s", '/'), "/mnt/X: Title/a.mkv");
}

TEST(PathMappings, LetterCaseByPlatform) {
  // With platform "linux", letters must match exactly.
  const auto linux_mapping = mapping("s", "/data", "/mnt/data", "linux");
  EXPECT_EQ(mapped("/Data/x", {linux_mapping}, "s", '/'), "(none)");
  EXPECT_EQ(mapped("/data/x", {linux_mapping}, "s", '/'), "/mnt/data/x");
  // Separators are read by Windows rules whatever the platform; a root's trailing ones do not count.
  EXPECT_EQ(mapped("\\data\\x\\y", {linux_mapping}, "s", '/'), "/mnt/data/x/y");
  // The trailing backslash of "\data\" is dropped, so it is the root "data".
  EXPECT_EQ(mapped("/data/x", {mapping("s", "\\data\\", "/m", "linux")}, "s", '/'), "/m/x");
  // Without a platform, case folds and the doubled trailing backslashes drop, so "d:\plex\\"
  // matches "D:/Plex".
  EXPECT_EQ(mapped("D:/Plex/x", {mapping("s", "d:\\plex\\\\", "/m")}, "s", '/'), "/m/x");
  // When a platform is given, only "windows" in any letter case turns folding on.
  for (const char* windows : {"windows", "Windows", "WINDOWS"}) {
    EXPECT_EQ(mapped("/DATA/x", {mapping("s", "/data", "/m", windows)}, "s", '/'), "/m/x") << windows;
  }
  // Any other text, "win32" and the empty one included, keeps exact case.
  for (const char* other : {"win32", "linux", ""}) {
    EXPECT_EQ(mapped("/DATA/x", {mapping("s", "/data", "/m", other)}, "s", '/'), "(none)") << other;
  }
  // Only ASCII letters fold.
  EXPECT_EQ(mapped("/MÉDIAS/x", {mapping("s", "/médias", "/m")}, "s", '/'), "(none)");
  // Non-ASCII letters still match when spelled identically.
  EXPECT_EQ(mapped("/médias/x", {mapping("s", "/médias", "/m")}, "s", '/'), "/m/x");
}

TEST(PathMappings, ServerFilters) {
  // A scheme and a port are dropped, and a bare id is left as it is.
  EXPECT_EQ(server_host("http://nas:32400"), "nas");
  EXPECT_EQ(server_host("nas:32400"), "nas");
  EXPECT_EQ(server_host("abc123"), "abc123");

  const Json doc = Json::parse(R"({"pathMappings":[
      {"server_id":"nas:32400","plex_root":"/a","local_root":"/1"},
      {"server_id":"http://nas:32400","plex_root":"/a","local_root":"/2"},
      {"server_id":"abc","plex_root":"/a","local_root":"/3"}]})");
  // Without "://" the whole texts are compared for collecting ...
  EXPECT_EQ(ids(collect_path_mappings(doc, "nas")), "http://nas:32400|/2|-;");
  EXPECT_EQ(ids(collect_path_mappings(doc, "https://nas:443")), "http://nas:32400|/2|-;");
  EXPECT_EQ(ids(collect_path_mappings(doc, "nas:32400")), "nas:32400|/1|-;");
  EXPECT_EQ(ids(collect_path_mappings(doc, "abc")), "abc|/3|-;");
  // ... while resolving accepts "nas:32400" for "nas".
  EXPECT_EQ(mapped("/a/x", {mapping("nas:32400", "/a", "/1")}, "nas", '/'), "/1/x");
}

TEST(PathMappings, ReadingSkipsUnreadableElements) {
  // An element is kept when server_id, plex_root and local_root are texts. A null, numeric or
  // absent platform reads as absent, and extra keys are ignored. Elements with a null or missing
  // required field, a numeric root, or no object at all are dropped.
  const Json doc = Json::parse(R"({"pathMappings":[
      {"server_id":"s","plex_root":"/a","local_root":"/1"},
      {"server_id":"s","plex_root":"/a","local_root":"/2","platform":null},
      {"server_id":"s","plex_root":"/a","local_root":"/3","platform":7},
      {"server_id":"s","plex_root":"/a","local_root":"/4","platform":"linux","extra":1},
      {"server_id":null,"plex_root":"/a","local_root":"/5"},
      {"server_id":"s","plex_root":"/a"},
      {"server_id":"s","plex_root":1,"local_root":"/6"},
      {"server_id":"","plex_root":"","local_root":""},
      "text", 5, null]})");
  // The all-empty element survives reading as "||-;" but is dropped once filtered by server "s".
  EXPECT_EQ(ids(collect_path_mappings_raw(doc)), "s|/1|-;s|/2|-;s|/3|-;s|/4|linux;||-;");
  EXPECT_EQ(ids(collect_path_mappings(doc, "s")), "s|/1|-;s|/2|-;s|/3|-;s|/4|linux;");
  // Anything but an object whose pathMappings is an array gives an empty list.
  for (const char* other : {R"([1])", R"({"pathMappings":{}})", R"({})", R"("x")", "null"}) {
    EXPECT_TRUE(collect_path_mappings_raw(Json::parse(other)).empty()) << other;
  }
  // The element at index 1 has a null platform, and it counts as a Windows mapping.
  EXPECT_TRUE(is_windows_mapping(collect_path_mappings_raw(doc)[1]));
}

TEST(PathMappings, IsPathMapped) {
  const std::vector<PathMapping> mappings = {mapping("s", "/a", "/srv/Media"), mapping("s", "/b", "/mnt/Linux", "linux")};
  EXPECT_TRUE(is_path_mapped("/srv/Media/x.mkv", mappings, "s"));
  // A trailing separator after the root itself still counts as under it.
  EXPECT_TRUE(is_path_mapped("/srv/Media/", mappings, "s"));
  // "/srv/Mediax" shares only a prefix of the piece "Media", so it is not under the root.
  EXPECT_FALSE(is_path_mapped("/srv/Mediax/a", mappings, "s"));
  EXPECT_FALSE(is_path_mapped("/srv/Media/a", mappings, "other"));
  EXPECT_TRUE(is_path_mapped("/mnt/Linux/a", mappings, "s"));
  // Local paths are this machine's, whatever the platform of the server: another letter case or
  // a backslash names another folder here, also on a mapping of a Windows server (or one saved
  // without a platform).
  for (const char* other : {"/srv/media/x.mkv", "/SRV/MEDIA", "/mnt/linux/a", "\\srv\\Media\\a", "/srv\\Media/a"}) {
    EXPECT_FALSE(is_path_mapped(other, mappings, "s")) << other;
  }
  EXPECT_FALSE(is_path_mapped("/srv/MEDIA/a", {mapping("s", "/a", "/srv/Media", "windows")}, "s"));
  EXPECT_TRUE(is_path_mapped("/mnt/x/a", {mapping("s", "/b", "/mnt/x", "linux")}, "s"));
  // Nothing that could name a place outside the root counts as under it, and an empty root holds
  // nothing.
  EXPECT_FALSE(is_path_mapped("/mnt/Linux/../../etc/passwd", mappings, "s"));
  // The string holds a NUL byte after "/mnt/Linux/a", which makes it unmapped even though the text
  // before the NUL lies under the root.
  EXPECT_FALSE(is_path_mapped(std::string("/mnt/Linux/a\0/b", 15), mappings, "s"));
  EXPECT_FALSE(is_path_mapped("/anything", {mapping("s", "/b", "", "linux")}, "s"));
  EXPECT_EQ(map_server_path_to_local(std::string("/b/a\0x", 7), {mapping("s", "/b", "/mnt/x", "linux")}, "s"),
            std::nullopt);
}

// The answer follows the mode's write bits rather than a write attempt. Details are filled only
// for a root that does not exist.
TEST(MappingTest, ReportsExistenceAndWriteBits) {
  TempDir dir;
  auto test = [](const fs::path& p) {
    // The command succeeds for every input, and only the body tells the outcome.
    auto a = call_command("test_mapping", {{"serverId", "s"}, {"plexRoot", "/x"}, {"localRoot", p.string()}});
    EXPECT_TRUE(a.ok);
    return a.body;
  };
  const std::string missing = R"({"ok":false,"exists":false,"writable":false,"details":"local_root does not exist"})";
  const std::string fine = R"({"ok":true,"exists":true,"writable":true,"details":""})";
  const std::string read_only = R"({"ok":false,"exists":true,"writable":false,"details":""})";

  EXPECT_EQ(test(dir.path() / "missing"), missing);
  // An empty root and a path that runs through a regular file both count as missing.
  EXPECT_EQ(test(""), missing);
  EXPECT_EQ(test(dir.path() / "file.txt" / "below"), missing);
  EXPECT_EQ(test(dir.path()), fine);
  kestrova::testing::write_file(dir.path() / "file.txt", "x");
  // A regular file is accepted as an existing, writable root.
  EXPECT_EQ(test(dir.path() / "file.txt"), fine);

  fs::create_directory(dir.path() / "ro");
  ASSERT_EQ(::chmod((dir.path() / "ro").c_str(), 0555), 0);
  EXPECT_EQ(test(dir.path() / "ro"), read_only);  // the same answer for root, who could still write
  ASSERT_EQ(::chmod((dir.path() / "file.txt").c_str(), 0444), 0);
  EXPECT_EQ(test(dir.path() / "file.txt"), read_only);
  // Mode 0200 has only the owner's write bit, yet it counts as writable.
  ASSERT_EQ(::chmod((dir.path() / "file.txt").c_str(), 0200), 0);
  EXPECT_EQ(test(dir.path() / "file.txt"), fine);

  // Symlinks are followed: a link to the read-only folder reports read-only, and a dangling link
  // reports missing.
  fs::create_symlink(dir.path() / "ro", dir.path() / "link");
  EXPECT_EQ(test(dir.path() / "link"), read_only);
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  EXPECT_EQ(test(dir.path() / "dangling"), missing);
}
