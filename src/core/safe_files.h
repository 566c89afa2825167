#pragma once
// The file-system steps of the rename engine. None of them ever replaces a file that is already
// there: a user's collection must survive any request. Failures are the system's error text.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/result.h"

namespace kestrova {

// Renames `from` to `to` and fails with "File exists (os error 17)" when something is already at
// `to`. The same path on both sides succeeds without touching the disk. On a file system that
// does not know RENAME_NOREPLACE the target is checked first, then renamed.
Result<void, SystemError> rename_no_replace(const std::string& from, const std::string& to);

// Creates a new file at `path` with `mode` (before the umask), failing when anything is there, a
// dangling link included (errno EEXIST), and writes `bytes`, flushed to the disk when `durable`.
Result<void, SystemError> create_new_file(const std::string& path, std::string_view bytes, mode_t mode,
                                          bool durable = false);

}  // namespace kestrova
