// kestrova-call from a shell: the answer lines, and the arguments inline, from a file or from
// standard input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::run_shell;

// The path is wrapped in single quotes so the shell reads it as one word, even if it contains
// spaces.
std::string tool() { return std::string("'") + KESTROVA_CALL_PATH + "'"; }

// Standard error is discarded, so only the answer line on standard output is compared.
std::string run_tool(const std::string& args) { return run_shell(tool() + " " + args + " 2>/dev/null").out; }

// The tool prints one line per call: "OK " followed by the JSON answer, or "ERR " followed by the
// error text. The first call shows that command names are matched with case intact.
TEST(KestrovaCall, PrintsOkOrErrLikeThePage) {
  EXPECT_EQ(run_tool("Test_mapping '{}'"), "ERR Command Test_mapping not found\n");
  EXPECT_EQ(run_tool("test_mapping '{\"serverId\":\"a\",\"plexRoot\":\"b\"}'"),
            "ERR invalid args `localRoot` for command `test_mapping`: command test_mapping missing required key "
            "localRoot\n");
  EXPECT_EQ(run_tool("write_text_file '{\"path\":\"/dev/null\",\"contents\":\"x\"}'"), "OK null\n");
}

// 10,000 renames are about 2 MB of arguments, far more than one argument of a command line may
// be (128 KiB): they go forth from a file and back through a pipe.
TEST(KestrovaCall, TakesARequestOfTenThousandOperationsFromAFileAndFromStandardInput) {
  testing::TempHome home;
  const fs::path movies = home.path() / "media/Movies";
  fs::create_directories(movies);
  fs::create_directories(home.path() / ".config/com.varnholt.kestrova");
  testing::write_file(home.path() / ".config/com.varnholt.kestrova/settings.json",
                      Json{{"pathMappings", Json::array({Json{{"server_id", "srv"},
                                                              {"plex_root", "/data/media"},
                                                              {"local_root", (home.path() / "media").string()}}})}}
                          .dump());
  constexpr int kCount = 10'000;
  auto old_name = [](int i) { return "A Film With A Rather Long Title " + std::to_string(i) + ".mkv"; };
  auto new_name = [](int i) { return "A Film With A Rather Long Title " + std::to_string(i) + " (2000) [1080p].mkv"; };
  // request(true) renames the old names to the new ones, and request(false) does the reverse, so
  // the second run restores the first. Original paths are server paths under /data/media, and
  // destinations are relative. The mapping written above resolves both under <home>/media.
  auto request = [&](bool forth) {
    Json operations = Json::array();
    for (int i = 0; i < kCount; ++i) {
      const std::string from = forth ? old_name(i) : new_name(i), to = forth ? new_name(i) : old_name(i);
      operations.push_back(Json{{"operation_type", "rename"},
                                {"original_path", "/data/media/Movies/" + from},
                                {"new_path", "Movies/" + to},
                                {"backup_path", nullptr},
                                {"operation_id", "video-" + std::to_string(i)}});
    }
    return Json{{"request", {{"operations", operations}, {"server_id", "srv"}, {"_settings", Json::object()}}}}.dump();
  };
  // Each file holds its own index, so reading it back later proves the right file ended up under
  // the right name.
  for (int i = 0; i < kCount; ++i) testing::write_file(movies / old_name(i), "movie " + std::to_string(i));

  const std::string forth = request(true), back = request(false);
  // Makes sure each request really is larger than one command-line argument may be; otherwise the
  // test would prove nothing about file and pipe input.
  ASSERT_GT(forth.size(), 1'500'000u);
  ASSERT_GT(back.size(), 1'500'000u);
  testing::write_file(home.path() / "forth.json", forth);
  testing::write_file(home.path() / "back.json", back);

  // Reduces an answer to its success flag and count, because the full answer also carries a
  // rollback log path that changes with every run. A line that does not start with "OK " is
  // returned as a JSON string, so a failed comparison prints it.
  auto applied = [](const std::string& line) -> Json {
    if (!line.starts_with("OK ")) return line;
    auto answer = Json::parse(line.substr(3));
    return Json{{"success", answer["success"]}, {"operations_applied", answer["operations_applied"]}};
  };
  const Json all_applied{{"success", true}, {"operations_applied", kCount}};

  // A leading @ makes the tool read the arguments from the named file.
  EXPECT_EQ(applied(run_tool("apply_video_renames '@" + (home.path() / "forth.json").string() + "'")), all_applied);
  EXPECT_EQ(testing::read_file(movies / new_name(kCount - 1)), "movie " + std::to_string(kCount - 1));
  EXPECT_FALSE(fs::exists(movies / old_name(0)));

  // A lone - makes the tool read the arguments from standard input. Here that input is the back
  // request, which restores every old name.
  EXPECT_EQ(applied(run_shell("cat '" + (home.path() / "back.json").string() + "' | " + tool() +
                              " apply_video_renames - 2>/dev/null")
                        .out),
            all_applied);
  EXPECT_EQ(testing::read_file(movies / old_name(0)), "movie 0");
  EXPECT_FALSE(fs::exists(movies / new_name(kCount - 1)));
}

// Arguments that cannot be read make the tool exit with status 2 before any command runs. The OS
// reason is printed, and 2>&1 merges it into the captured output.
TEST(KestrovaCall, ArgumentsThatCannotBeReadAreRefusedBeforeAnyCommandRuns) {
  testing::TempDir dir;
  const std::string missing = (dir.path() / "missing.json").string();
  auto refused = run_shell(tool() + " write_text_file '@" + missing + "' 2>&1");
  EXPECT_EQ(refused.out, "kestrova-call: cannot read the arguments from " + missing +
                             ": No such file or directory (os error 2)\n");
  EXPECT_EQ(WEXITSTATUS(refused.status), 2);

  // Pointing @ at a folder fails with the OS error for a directory.
  auto folder = run_shell(tool() + " write_text_file '@" + dir.str() + "' 2>&1");
  EXPECT_EQ(folder.out, "kestrova-call: cannot read the arguments from " + dir.str() + ": Is a directory (os error 21)\n");

  // Truncated JSON on standard input is refused as well. Only the start of the message is fixed;
  // the parser's detail follows it.
  auto not_json = run_shell("printf '{\"path\":' | " + tool() + " write_text_file - 2>&1");
  EXPECT_TRUE(not_json.out.starts_with("kestrova-call: the arguments are not JSON: ")) << not_json.out;
  EXPECT_EQ(WEXITSTATUS(not_json.status), 2);
}

}  // namespace
}  // namespace kestrova
