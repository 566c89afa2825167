#include "core/safe_files.h"

#include <cerrno>

#include "core/system_calls.h"
#include "core/system_error.h"

namespace kestrova {

Result<void, SystemError> rename_no_replace(const std::string& from, const std::string& to) {
  for (const std::string* path : {&from, &to}) {
    if (auto r = check_no_nul(*path); !r) return std::unexpected(SystemError{EINVAL, r.error()});
  }
  if (from == to) return {};
  auto renamed = sys::rename_exclusive(from, to);
  if (renamed) return {};
  const int error = renamed.error().number;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return renamed;
  // The file system does not take the flag: look first, then rename.
  auto there = sys::link_status(to);
  if (there) return std::unexpected(sys::error_of(EEXIST));
  if (there.error().number != ENOENT) return std::unexpected(there.error());
  return sys::rename_replacing(from, to);
}

Result<void, SystemError> create_new_file(const std::string& path, std::string_view bytes, mode_t mode, bool durable) {
  auto file = sys::open_file(path, O_WRONLY | O_CREAT | O_EXCL, mode & 0777);
  if (!file) return std::unexpected(file.error());
  if (auto r = sys::write_all(*file, bytes); !r) return r;
  if (durable) return sys::sync(*file);
  return {};
}

}  // namespace kestrova
