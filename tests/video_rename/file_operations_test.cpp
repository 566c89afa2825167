#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"
#include "video_rename/file_operations.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kExists = "File exists (os error 17)";
const std::string kMissing = "No such file or directory (os error 2)";
const std::string kMark = "\xEF\xBB\xBF";

RenameOperation op(std::string type, const fs::path& from, const fs::path& to,
                   std::optional<std::string> backup = std::nullopt) {
  return RenameOperation{std::move(type), from.string(), to.string(), std::move(backup), "op-1"};
}

std::string error_of(const Result<void>& r) { return r ? "OK" : r.error(); }

using Executor = std::function<Result<void>(const RenameOperation&)>;
struct NamedExecutor {
  const char* name;
  Executor run;
};
const NamedExecutor kExecutors[] = {{"video", [](const RenameOperation& o) { return execute_rename_operation(o); }},
                                    {"subtitle", execute_file_operation}};

TEST(FileOperations, RenameAndMoveNeverReplaceAFile) {
  for (const auto& [name, run] : kExecutors) {
    for (const std::string type : {"rename", "move"}) {
      TempDir dir;
      const fs::path a = dir.path() / "a.mkv", b = dir.path() / "b.mkv";
      write_file(a, "source");
      write_file(b, "already here");
      EXPECT_EQ(error_of(run(op(type, a, b))),
                "Failed to " + type + " " + a.string() + " to " + b.string() + ": " + kExists)
          << name;
      EXPECT_EQ(read_file(a), "source");
      EXPECT_EQ(read_file(b), "already here");

      // Not even a dangling link at the target is replaced.
      const fs::path link = dir.path() / "link.mkv";
      fs::create_symlink(dir.path() / "nowhere", link);
      EXPECT_FALSE(run(op(type, a, link))) << name;
      EXPECT_TRUE(fs::is_symlink(link));

      // The same path on both sides: nothing to do.
      EXPECT_EQ(error_of(run(op(type, a, a))), "OK") << name;
      EXPECT_EQ(read_file(a), "source");

      const fs::path c = dir.path() / "c.mkv";
      EXPECT_EQ(error_of(run(op(type, a, c))), "OK") << name;
      EXPECT_FALSE(fs::exists(a));
      EXPECT_EQ(read_file(c), "source");
    }
  }
}

TEST(FileOperations, OnlyTheVideoExecutorMakesTheDestinationFolder) {
  TempDir dir;
  const fs::path a = dir.path() / "a.srt";
  write_file(a, "x");
  const fs::path deep = dir.path() / "Show" / "Season 01" / "a.srt";
  EXPECT_EQ(error_of(execute_file_operation(op("rename", a, deep))),
            "Failed to rename " + a.string() + " to " + deep.string() + ": " + kMissing);
  EXPECT_FALSE(fs::exists(deep.parent_path().parent_path()));
  EXPECT_EQ(error_of(execute_rename_operation(op("move", a, deep))), "OK");
  EXPECT_EQ(read_file(deep), "x");
}

// The files and folders under `root`, each folder with a trailing "/".
std::vector<std::string> tree_of(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// An operation that fails, whatever the step, leaves no folder of its own: the source is looked up
// before any folder is made, and the folders made for a rename that then fails go again.
TEST(FileOperations, AFailingVideoOperationLeavesNoFolderOfItsOwn) {
  TempDir dir;
  const fs::path a = dir.path() / "a.mkv", missing = dir.path() / "missing.mkv";
  write_file(a, "x");
  write_file(dir.path() / "blocker", "");
  fs::create_symlink(dir.path() / "nowhere.mkv", dir.path() / "dangling.mkv");
  fs::create_directories(dir.path() / "Kept");
  const std::string too_long(300, 'n');
  const auto before = tree_of(dir.path());
  struct Case {
    std::string type;
    fs::path from, to;
    std::string error;  // the failure's beginning
  };
  const Case cases[] = {
      {"rename", missing, dir.path() / "New" / "Deep" / "a.mkv", "Source file does not exist: " + missing.string()},
      // A link that leads nowhere is no source either.
      {"rename", dir.path() / "dangling.mkv", dir.path() / "New" / "a.mkv",
       "Source file does not exist: " + (dir.path() / "dangling.mkv").string()},
      {"copy", a, dir.path() / "New" / "a.mkv", "Unknown operation type: copy"},
      // The folder step fails below folders it made already.
      {"rename", a, dir.path() / "Kept" / "New" / too_long / "a.mkv",
       "Failed to create directory " + (dir.path() / "Kept" / "New" / too_long).string() + ": File name too long"},
      {"rename", a, dir.path() / "blocker" / "Sub" / "a.mkv",
       "Failed to create directory " + (dir.path() / "blocker" / "Sub").string() + ": "},
      // The folders are made, then the rename itself fails.
      {"move", a, dir.path() / "Kept" / "New" / "Deeper" / (too_long + ".mkv"),
       "Failed to move " + a.string() + " to " + (dir.path() / "Kept" / "New" / "Deeper" / (too_long + ".mkv")).string() +
           ": File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to.string().substr(dir.path().string().size(), 40));
    std::vector<std::string> made;
    const std::string error = error_of(execute_rename_operation(op(c.type, c.from, c.to), &made));
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(made, std::vector<std::string>{});
    EXPECT_EQ(tree_of(dir.path()), before);
    EXPECT_EQ(read_file(a), "x");
  }
  EXPECT_EQ(error_of(execute_file_operation(op("Rename", missing, dir.path() / "b.mkv"))), "Unknown operation type: Rename");

  // One that succeeds answers the folders it made, outermost first; "Kept" was there.
  std::vector<std::string> made;
  const fs::path target = dir.path() / "Kept" / "Show" / "Season 01" / "a.mkv";
  EXPECT_EQ(error_of(execute_rename_operation(op("rename", a, target), &made)), "OK");
  EXPECT_EQ(made, (std::vector<std::string>{(dir.path() / "Kept" / "Show").string(), target.parent_path().string()}));
  EXPECT_EQ(read_file(target), "x");

  // Where the destination's folder is there, the rename alone does the work: a link that leads
  // nowhere moves as the link it is, and undo can move it back.
  EXPECT_EQ(error_of(execute_rename_operation(op("rename", dir.path() / "dangling.mkv", dir.path() / "Kept" / "d.mkv"), &made)),
            "OK");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "Kept" / "d.mkv"));

  const std::string with_nul = target.string() + std::string(1, '\0') + "b";
  EXPECT_FALSE(execute_rename_operation(RenameOperation{"rename", target.string(), with_nul, std::nullopt, "x"}));
  EXPECT_EQ(read_file(target), "x");
}

TEST(Convert, WritesUtf8WithOneMarkAndKeepsTheSourceAndABackup) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  };
  const std::string text_le("h\0i\0\xE9\0\x3D\xD8\x00\xDE", 10);  // "hié" and U+1F600 as a surrogate pair
  const std::string text_be("\0h\0i\0\xE9\xD8\x3D\xDE\x00", 10);
  const std::string utf8 = "hi\xC3\xA9\xF0\x9F\x98\x80";
  const Case cases[] = {
      {"empty", "", kMark},
      {"utf-16le", "\xFF\xFE" + text_le, kMark + utf8},
      {"utf-16be", "\xFE\xFF" + text_be, kMark + utf8},
      {"utf-8 with a mark", kMark + utf8, kMark + utf8},
      {"utf-8", utf8, kMark + utf8},
      {"utf-16le, mark only", "\xFF\xFE", kMark},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path src = dir.path() / "Film.srt", out = dir.path() / "Film.en.srt";
    const fs::path backup = dir.path() / "Film.srt.backup";
    write_file(src, c.input);
    EXPECT_EQ(error_of(execute_file_operation(op("convert", src, out, backup.string()))), "OK") << c.what;
    EXPECT_EQ(read_file(out), c.output) << c.what;
    EXPECT_EQ(read_file(src), c.input) << c.what;
    EXPECT_EQ(read_file(backup), c.input) << c.what;
  }
}

TEST(Convert, RefusesBeforeTouchingAnything) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"odd length", std::string("\xFF\xFEh\0i", 5), "Failed to read input file: invalid UTF-16 data"},
      {"lone high surrogate", std::string("\xFF\xFE\x3D\xD8h\0", 6), "Failed to read input file: invalid UTF-16 data"},
      {"high surrogate at the end", std::string("\xFE\xFF\0h\xD8\x3D", 6),
       "Failed to read input file: invalid UTF-16 data"},
      {"lone low surrogate", std::string("\xFE\xFF\xDE\x00", 4), "Failed to read input file: invalid UTF-16 data"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path src = dir.path() / "a.srt", out = dir.path() / "b.srt", backup = dir.path() / "a.srt.backup";
    write_file(src, c.input);
    EXPECT_EQ(error_of(execute_file_operation(op("convert", src, out, backup.string()))), c.expected) << c.what;
    EXPECT_EQ(read_file(src), c.input);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(backup));
    // In place the source keeps its bytes as well.
    EXPECT_FALSE(execute_file_operation(op("convert", src, src, backup.string())));
    EXPECT_EQ(read_file(src), c.input);
  }

  TempDir dir;
  const fs::path src = dir.path() / "a.srt", out = dir.path() / "b.srt";
  write_file(src, "text");
  EXPECT_EQ(error_of(execute_file_operation(op("convert", src, out))), "OK");  // no backup path: nothing to do
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(error_of(execute_file_operation(op("convert", dir.path() / "none.srt", out, (dir.path() / "bk").string()))),
            "Failed to create backup: " + kMissing);
  EXPECT_FALSE(fs::exists(dir.path() / "bk"));
}

TEST(Convert, NeverEmptiesAFileThatIsAlreadyThere) {
  TempDir dir;
  const fs::path src = dir.path() / "a.srt", out = dir.path() / "b.srt", backup = dir.path() / "a.bak";
  write_file(src, "source");

  // The backup path names the source itself, in place or not.
  for (const fs::path& target : {out, src}) {
    EXPECT_EQ(error_of(execute_file_operation(op("convert", src, target, src.string()))),
              "Failed to create backup: " + kExists);
    EXPECT_EQ(read_file(src), "source");
  }
  EXPECT_EQ(error_of(execute_file_operation(op("convert", src, out, (dir.path() / "./a.srt").string()))),
            "Failed to create backup: " + kExists);
  EXPECT_EQ(read_file(src), "source");

  // An existing backup or output file keeps its bytes.
  write_file(backup, "older backup");
  EXPECT_EQ(error_of(execute_file_operation(op("convert", src, out, backup.string()))),
            "Failed to create backup: " + kExists);
  EXPECT_EQ(read_file(backup), "older backup");
  fs::remove(backup);
  write_file(out, "someone's file");
  EXPECT_EQ(error_of(execute_file_operation(op("convert", src, out, backup.string()))),
            "Failed to create output file: " + kExists);
  EXPECT_EQ(read_file(out), "someone's file");
  EXPECT_EQ(read_file(src), "source");

  // The output names the source under another spelling: only the exact path converts in place.
  fs::remove(backup);
  EXPECT_EQ(error_of(execute_file_operation(op("convert", src, dir.path() / "." / "a.srt", backup.string()))),
            "Failed to create output file: " + kExists);
  EXPECT_EQ(read_file(src), "source");
  // The output names the backup just made.
  fs::remove(backup);
  EXPECT_EQ(error_of(execute_file_operation(op("convert", src, backup, backup.string()))),
            "Failed to create output file: " + kExists);
  EXPECT_EQ(read_file(backup), "source");
}

TEST(Undo, ReversesRenamesWithoutReplacingAnything) {
  TempDir dir;
  const fs::path a = dir.path() / "a.mkv", b = dir.path() / "b.mkv";
  write_file(a, "video");
  ASSERT_TRUE(execute_rename_operation(op("move", a, b)));
  EXPECT_EQ(error_of(undo_file_operation(op("move", a, b))), "OK");
  EXPECT_EQ(read_file(a), "video");
  EXPECT_FALSE(fs::exists(b));

  // Something new took the old name meanwhile: both files stay as they are.
  ASSERT_TRUE(execute_rename_operation(op("rename", a, b)));
  write_file(a, "a newer file");
  EXPECT_EQ(error_of(undo_file_operation(op("move", a, b))),
            "Failed to undo rename " + b.string() + " to " + a.string() + ": " + kExists);
  EXPECT_EQ(read_file(a), "a newer file");
  EXPECT_EQ(read_file(b), "video");

  EXPECT_EQ(error_of(undo_file_operation(op("copy", a, b))), "Cannot undo unknown operation type: copy");
  EXPECT_EQ(error_of(undo_file_operation(op("rename", dir.path() / "x", dir.path() / "y"))),
            "Failed to undo rename " + (dir.path() / "y").string() + " to " + (dir.path() / "x").string() + ": " +
                kMissing);
}

TEST(Undo, ConvertInPlaceGetsTheOriginalBytesBack) {
  TempDir dir;
  const fs::path src = dir.path() / "a.srt";
  const std::string backup = (dir.path() / "a.srt.backup").string();
  const std::string original("\xFF\xFEh\0i\0", 6);
  write_file(src, original);
  const auto convert = op("convert", src, src, backup);
  ASSERT_EQ(error_of(execute_file_operation(convert)), "OK");
  EXPECT_EQ(read_file(src), kMark + "hi");
  EXPECT_EQ(read_file(backup), original);

  // A backup path cut short by a NUL byte would name another file: refused.
  const std::string cut = backup + std::string(1, '\0') + "x";
  EXPECT_FALSE(restore_backup(cut, convert));
  EXPECT_EQ(read_file(src), kMark + "hi");

  EXPECT_EQ(error_of(undo_file_operation(convert)), "OK");
  EXPECT_EQ(read_file(src), original);
  EXPECT_FALSE(fs::exists(backup));
  // Once restored, the backup is gone and a second undo has nothing to do.
  EXPECT_EQ(error_of(undo_file_operation(convert)), "OK");
  EXPECT_EQ(read_file(src), original);
  EXPECT_EQ(error_of(undo_file_operation(op("convert", src, src))), "OK");
}

TEST(Undo, ConvertToAnotherNameRestoresOnlyWhatIsLossless) {
  TempDir dir;
  const fs::path src = dir.path() / "a.en.srt", out = dir.path() / "a.forced.srt";
  const std::string backup = src.string() + ".backup";
  write_file(src, "plain");
  const auto convert = op("convert", src, out, backup);
  ASSERT_TRUE(execute_file_operation(convert));

  // The source still holds the backup's bytes: putting the backup back loses nothing.
  EXPECT_EQ(error_of(undo_file_operation(convert)), "OK");
  EXPECT_EQ(read_file(src), "plain");
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_EQ(read_file(out), kMark + "plain");  // the converted copy is left

  // The source was edited after the run: the backup does not replace it.
  fs::remove(out);
  ASSERT_TRUE(execute_file_operation(convert));
  write_file(src, "edited by the user");
  EXPECT_EQ(error_of(undo_file_operation(convert)),
            "Failed to restore backup " + backup + " to " + src.string() + ": " + kExists);
  EXPECT_EQ(read_file(src), "edited by the user");
  EXPECT_EQ(read_file(backup), "plain");

  // The source is gone: the backup takes its place.
  fs::remove(src);
  EXPECT_EQ(error_of(undo_file_operation(convert)), "OK");
  EXPECT_EQ(read_file(src), "plain");
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// An output that cannot be written whole leaves the source as it was and no partial file: in place
// the new content never replaces the source, and an output of another name was made by this
// convert and goes again. The backup stays.
TEST(Convert, AnOutputThatFailsPartWayLeavesTheSourceWholeAndNoPartialFile) {
  struct Case {
    const char* output;  // file name of `new_path`
    std::string expected;
  };
  const Case cases[] = {
      {"a.srt", "Failed to create output file: File too large (os error 27)"},
      {"a.utf8.srt", "Failed to write converted content: File too large (os error 27)"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path src = dir.path() / "a.srt";
    const std::string backup = (dir.path() / "a.srt.backup").string();
    const std::string original(1000, 'x');  // UTF-8 without a mark: the output is 3 bytes longer
    write_file(src, original);
    // The backup (1,000 bytes) fits; the output's write fails part-way. The limit is the child's.
    const std::string result = testing::run_in_child([&] {
      testing::FileSizeLimit limit(1001);
      return limit.active() ? error_of(execute_file_operation(op("convert", src, dir.path() / c.output, backup)))
                            : "no limit";
    });

    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(read_file(src), original) << c.output;
    EXPECT_EQ(read_file(backup), original) << c.output;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << c.output << ": no temporary or partial file left";
  }
}

}  // namespace
}  // namespace kestrova
