#pragma once
// The file-system steps of the rename engine. None of them ever replaces a file that is already
// there: a user's collection must survive any request. Failures are the system's error text.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/system_calls.h"

namespace kestrova {

// Renames `from` to `to` and fails with "File exists (os error 17)" when something is already at
// `to`. The same path on both sides succeeds without touching the disk. On a file system that
// does not know RENAME_NOREPLACE the target is checked first, then renamed.
Result<void, SystemError> rename_no_replace(const std::string& from, const std::string& to);

// Creates a new file at `path` with `mode` (before the umask), failing when anything is there, a
// dangling link included (errno EEXIST), and writes `bytes`, flushed to the disk when `durable`.
// A write that fails part-way (a full disk, a file-size limit) removes the file it made again.
Result<void, SystemError> create_new_file(const std::string& path, std::string_view bytes, mode_t mode,
                                          bool durable = false);

// A temporary file in `folder` (".<name>.tmp-XXXXXX") holding `bytes` with `mode`, flushed to
// the disk and closed; its path. A failure leaves nothing behind.
Result<std::string, SystemError> write_temporary_file(std::string_view folder, std::string_view name,
                                                      std::string_view bytes, mode_t mode);

// Writes `bytes` as a new file of `folder` that is never seen half-written: they go to a
// temporary file there first, flushed to the disk, which then takes the first of the names
// `name_for(1)`, `name_for(2)`, … that nothing has yet, in one rename that never replaces. A
// failure leaves no file behind. Answers the file's path.
Result<std::string, SystemError> create_new_file_whole(std::string_view folder,
                                                       const std::function<std::string(int attempt)>& name_for,
                                                       std::string_view bytes, mode_t mode);

// An exclusive advisory lock (flock) on the file at `path`, made empty with mode 0600 when it is
// missing (a link there is not followed); waits while another holder has it. The lock lasts as
// long as the descriptor stays open, and ends with its process whatever way that ends.
Result<FileDescriptor, SystemError> lock_file_exclusively(std::string_view path);

}  // namespace kestrova
