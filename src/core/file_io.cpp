#include "core/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/json_text.h"
#include "core/path_text.h"
#include "core/safe_files.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

bool is_folder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file a chain of symbolic links at `path` ends in, or `path` itself when it is no link. The
// end need not exist yet: a link to a file not made yet is written through, as opening it would.
Result<std::string> link_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0) return fail(last_system_error_text());
    if (static_cast<std::size_t>(n) >= sizeof buf) return fail(system_error_text(ENAMETOOLONG));
    std::string next(buf, static_cast<std::size_t>(n));
    if (!next.starts_with('/')) {
      std::string folder = parent_folder(path);
      if (!folder.empty()) next = (folder == "/" ? folder : folder + "/") + next;
    }
    path = std::move(next);
  }
  return fail(system_error_text(ELOOP));
}

}  // namespace

Result<void> make_folder_tree(std::string_view path, mode_t mode) {
  if (auto r = check_no_nul(path); !r) return r;
  const std::string p(path);
  if (p.empty() || is_folder(p)) return {};
  if (::mkdir(p.c_str(), mode) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    std::string parent = parent_folder(p);
    if (!parent.empty() && parent != p) {
      if (auto r = make_folder_tree(parent, mode); !r) return r;
      if (::mkdir(p.c_str(), mode) == 0) return {};
      error = errno;
    }
  }
  // Another caller may have made it in the meantime.
  if (is_folder(p)) return {};
  return fail(system_error_text(error));
}

Result<std::string> read_whole_file(std::string_view path) {
  if (auto r = check_no_nul(path); !r) return fail(r.error());
  const std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_system_error_text());
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string text = last_system_error_text();
      ::close(fd);
      return fail(text);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<std::string> read_utf8_file(std::string_view path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(kInvalidUtf8Text);
  return bytes;
}

Result<void> remove_file(std::string_view path) {
  if (auto r = check_no_nul(path); !r) return r;
  if (::unlink(std::string(path).c_str()) != 0) return fail(last_system_error_text());
  return {};
}

bool metadata_readable(std::string_view path) {
  if (!check_no_nul(path)) return false;
  struct stat st{};
  return ::stat(std::string(path).c_str(), &st) == 0;
}

Result<void> replace_file_contents(std::string_view path, std::string_view bytes, mode_t mode) {
  if (auto r = check_no_nul(path); !r) return r;
  auto target = link_target(std::string(path));
  if (!target) return fail(target.error());
  std::string folder = parent_folder(*target);
  std::string base = folder.empty() ? std::string() : (folder == "/" ? folder : folder + "/");
  std::string name = target->substr(base.size());
  std::string temp = base + "." + name + ".tmp-XXXXXX";

  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(last_system_error_text());
  auto give_up = [&](std::string text) -> Result<void> {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(std::move(text));
  };
  if (::fchmod(fd, mode) != 0) return give_up(last_system_error_text());
  if (auto r = write_all(fd, bytes); !r) return give_up(r.error());
  if (::fsync(fd) != 0) return give_up(last_system_error_text());
  if (::close(fd) != 0) {
    std::string text = last_system_error_text();
    ::unlink(temp.c_str());
    return fail(text);
  }
  if (::rename(temp.c_str(), target->c_str()) != 0) {
    std::string text = last_system_error_text();
    ::unlink(temp.c_str());
    return fail(text);
  }
  // Make the rename itself durable; the new content is in place either way.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace kestrova
