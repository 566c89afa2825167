/*
 * Tests the system-call wrappers. A failing call returns a SystemResult whose error holds the
 * errno and a "description (os error N)" text. A path with an embedded NUL is refused with EINVAL.
 * The second test checks that a FileDescriptor moves and closes, and that list_folder skips "."
 * and "..".
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "core/safe_files.h"
#include "core/system_calls.h"
#include "support/test_support.h"

using namespace kestrova;
using kestrova::testing::TempDir;

// Each wrapper answers the errno beside the system's text, and refuses a path the system would
// read cut short.
TEST(SystemCalls, FailuresCarryTheErrnoAndItsText) {
  TempDir dir;
  const std::string file = dir.str() + "/f.txt";
  // The file must exist before the rows are built, since the array initialiser runs each call in
  // order and the first and third rows need it.
  ASSERT_TRUE(create_new_file(file, "x", 0644));

  struct Row {
    const char* what;
    SystemResult<void> result;
    int number;
    const char* text;
  };
  // The rename fails on its missing source, and removing dir fails because f.txt is still in it.
  const Row rows[] = {
      {"create over a file", create_new_file(file, "y", 0644), EEXIST, "File exists (os error 17)"},
      {"rename onto a file", rename_no_replace(dir.str() + "/g", file), ENOENT, "No such file or directory (os error 2)"},
      {"folder in a file", sys::make_folder(file + "/sub", 0755), ENOTDIR, "Not a directory (os error 20)"},
      {"remove a full folder", sys::remove_folder(dir.str()), ENOTEMPTY, "Directory not empty (os error 39)"},
      {"NUL in a path", sys::remove_file(std::string("/tmp/a\0b", 8)), EINVAL,
       "file name contained an unexpected NUL byte"},
  };
  for (const auto& r : rows) {
    ASSERT_FALSE(r.result) << r.what;
    EXPECT_EQ(r.result.error().number, r.number) << r.what;
    EXPECT_EQ(r.result.error().text, r.text) << r.what;
    // Converting the error to a string must give the same text.
    EXPECT_EQ(std::string(r.result.error()), r.text) << r.what;
  }
}

TEST(SystemCalls, TheDescriptorClosesOnceAndMoves) {
  TempDir dir;
  auto opened = sys::open_file(dir.str(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(opened);
  // Moving empties the source, so only moved owns the descriptor.
  FileDescriptor moved = std::move(*opened);
  EXPECT_FALSE(opened->is_open());
  const int fd = moved.get();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(moved.close());
  EXPECT_FALSE(moved.is_open());
  // F_GETFD on the old number failing proves the descriptor was released, not just forgotten.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // really closed

  auto listing = sys::list_folder(dir.str());
  ASSERT_TRUE(listing);
  // The fresh temp directory is empty, so the first call yields nothing.
  EXPECT_FALSE(listing->next_name());  // "." and ".." are not entries
}
