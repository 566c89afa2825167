#include "core/safe_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/system_error.h"

namespace kestrova {
namespace {

// Closes the descriptor on every path out; errno survives the close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
    }
  }
};

}  // namespace

Result<void> rename_no_replace(const std::string& from, const std::string& to) {
  if (auto r = check_no_nul(from); !r) return r;
  if (auto r = check_no_nul(to); !r) return r;
  if (from == to) return {};
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail(last_system_error_text());
  // The file system does not take the flag: look first, then rename.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return fail(system_error_text(EEXIST));
  if (errno != ENOENT) return fail(last_system_error_text());
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_system_error_text());
  return {};
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_system_error_text());
    }
    if (n == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> create_new_file(const std::string& path, std::string_view bytes, mode_t mode, bool durable) {
  if (auto r = check_no_nul(path); !r) return r;
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777)};
  if (f.fd < 0) return fail(last_system_error_text());
  if (auto r = write_all(f.fd, bytes); !r) return r;
  if (durable && ::fsync(f.fd) != 0) return fail(last_system_error_text());
  return {};
}

}  // namespace kestrova
