#pragma once
// Whole-file reading and writing and folder creation, with the system's error texts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "core/result.h"
#include "core/system_calls.h"

namespace kestrova {

// Creates `path` and every missing folder above it, each with `mode` (before the umask). An
// existing folder is no error; an existing file in the way fails with the system's text
// ("File exists (os error 17)", "Not a directory (os error 20)"). When `made` is given, every
// folder this call itself created is appended to it, outermost first (also when a deeper one then
// fails), so a caller can take back exactly what it made. `before_making`, when given, is told
// each folder before this call tries to create it, so a caller can note it where a crash between
// the two cannot lose it.
Result<void> make_folder_tree(std::string_view path, mode_t mode, std::vector<std::string>* made = nullptr,
                              const std::function<void(const std::string&)>& before_making = {});

// Removes each of `folders` that is empty, the deepest first, so a folder that held only deeper
// ones of the list goes too. One that holds anything, or a link in a folder's place, stays (the
// system refuses to remove it). Answers those removed, in the order of removal.
std::vector<std::string> remove_empty_folders(std::vector<std::string> folders);

// Opens a file to read its bytes without ever waiting on it: anything but a regular file (a pipe,
// a device or a socket under a file's name, which could hold a read forever or never end) fails
// with "Not a regular file", before a byte is read.
SystemResult<FileDescriptor> open_regular_file(std::string_view path);

// The file's whole content as bytes. A folder in the file's place fails with
// "Is a directory (os error 21)".
Result<std::string> read_whole_file(std::string_view path);

// Everything left to read from an open file, a pipe or standard input, up to its end, or its
// first `limit` bytes when there are more (a caller that refuses a longer file asks for one byte
// more than it accepts: memory stays bounded whatever the file claims or becomes).
Result<std::string> read_to_end(const FileDescriptor& file, std::size_t limit = SIZE_MAX);

// The file's whole content as UTF-8 text: the system's text when it cannot be read, "stream did
// not contain valid UTF-8" when its bytes are not UTF-8.
Result<std::string> read_utf8_file(std::string_view path);

// Removes the file (or the link) at `path`; a folder there is not removed and fails with the
// system's text.
Result<void> remove_file(std::string_view path);

// Whether the metadata of what `path` names (links followed) can be queried: false for a missing
// file and for any other failure of the query.
bool metadata_readable(std::string_view path);

// Replaces the file's content in one step: the bytes go to a temporary file in the same folder
// (created with `mode`), are flushed to disk, and the temporary file is renamed over `path`.
// A crash or a full disk leaves either the old content or the new, never a torn file; on failure
// the temporary file is removed and the old file is untouched. A symbolic link at `path` is
// followed: the file it points to is replaced (or made, when it is not there yet) and the link
// stays.
Result<void> replace_file_contents(std::string_view path, std::string_view bytes, mode_t mode);

// Writes `contents` to `path` as given: creates the file (mode 0666 before the umask) or cuts an
// existing one to nothing; makes no folder, keeps no backup. What was written before a failure
// stays.
Result<void> write_text_file(std::string_view path, std::string_view contents);

// Whether anything is at `path` itself, a link not followed. A path with a NUL byte names nothing.
bool anything_at(std::string_view path);

}  // namespace kestrova
