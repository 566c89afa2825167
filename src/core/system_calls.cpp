/*
 * Wraps POSIX and Linux calls so that each failure becomes a SystemError holding errno and its
 * text, and owns descriptors and directory streams through move-only handles. Paths pass through
 * c_path first, so a NUL byte is refused with EINVAL before the system could read a shortened
 * name. Descriptors made by open, openat, mkostemp and socket are close-on-exec. The socket
 * helpers cover datagrams and a connect bounded by a deadline, and limit_heap_retention sets the C
 * library allocator for this process and the processes it starts.
 */
#include "core/system_calls.h"

#include <malloc.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>

#include "core/system_error.h"

namespace kestrova {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // The old descriptor moves into a local that closes it at the end of the scope, after this
    // object has taken other's. The self-check stops a self-move from closing the descriptor it
    // keeps.
    FileDescriptor gone(release());
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) {
    // errno is saved and restored, so a destructor that runs while an error is being handled does
    // not change the errno a caller is about to read.
    int saved = errno;
    ::close(fd_);
    errno = saved;
  }
}

SystemResult<void> FileDescriptor::close() {
  // The descriptor is released first, so it is closed at most once even when close fails and the
  // destructor runs later.
  int fd = release();
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(sys::last_error());
  return {};
}

namespace sys {
namespace {

// Reads errno straight after the failing call, before another call can change it.
std::unexpected<SystemError> failed() { return std::unexpected(last_error()); }

// The path as the system reads it: refused when a NUL byte would cut it short.
SystemResult<std::string> c_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(SystemError{EINVAL, kNulInPathText});
  return std::string(path);
}

// Runs `call` on the C form of each path (refusing a NUL byte); a non-zero answer means errno.
template <class Call>
SystemResult<void> path_call(std::string_view path, Call call) {
  auto p = c_path(path);
  if (!p) return std::unexpected(p.error());
  if (call(p->c_str()) != 0) return failed();
  return {};
}

template <class Call>
SystemResult<void> two_path_call(std::string_view from, std::string_view to, Call call) {
  auto f = c_path(from);
  if (!f) return std::unexpected(f.error());
  // `to` is checked inside path_call, so a NUL in either path fails before the call is made.
  return path_call(to, [&](const char* t) { return call(f->c_str(), t); });
}

SystemResult<struct stat> status(std::string_view path, int (*call)(const char*, struct stat*)) {
  // The zero-filled struct is returned only when the call succeeded.
  struct stat st{};
  if (auto r = path_call(path, [&](const char* p) { return call(p, &st); }); !r) return std::unexpected(r.error());
  return st;
}

}  // namespace

SystemError error_of(int number) { return SystemError{number, system_error_text(number)}; }
SystemError last_error() { return error_of(errno); }

SystemResult<FileDescriptor> open_file(std::string_view path, int flags, mode_t mode) {
  auto p = c_path(path);
  if (!p) return std::unexpected(p.error());
  int fd;
  do {
    // An open interrupted by a signal is retried.
    fd = ::open(p->c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed();
  return FileDescriptor(fd);
}

SystemResult<FileDescriptor> make_temporary_file(std::string& path_template) {
  if (path_template.find('\0') != std::string::npos) return std::unexpected(SystemError{EINVAL, kNulInPathText});
  // mkostemp replaces the trailing XXXXXX of the template in place, which is why the path is taken
  // by reference: the caller reads the real name from it afterwards.
  int fd = ::mkostemp(path_template.data(), O_CLOEXEC);
  if (fd < 0) return failed();
  return FileDescriptor(fd);
}

SystemResult<std::size_t> read_some(const FileDescriptor& fd, char* buffer, std::size_t size) {
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, size);
    // Zero means end of file, not failure.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return failed();
  }
}

SystemResult<struct stat> file_status(const FileDescriptor& fd) {
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return failed();
  return st;
}

SystemResult<void> write_all(const FileDescriptor& fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than asked, and the loop advances by what it took.
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed();
    }
    // A return of 0 with bytes still left would loop forever, so it is reported as EIO.
    if (n == 0) return std::unexpected(SystemError{EIO, "failed to write whole buffer"});
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

SystemResult<void> sync(const FileDescriptor& fd) {
  if (::fsync(fd.get()) != 0) return failed();
  return {};
}

SystemResult<void> truncate_file(const FileDescriptor& fd, off_t size) {
  while (::ftruncate(fd.get(), size) != 0) {
    if (errno != EINTR) return failed();
  }
  return {};
}

SystemResult<void> change_mode(const FileDescriptor& fd, mode_t mode) {
  if (::fchmod(fd.get(), mode) != 0) return failed();
  return {};
}

SystemResult<void> lock_file(const FileDescriptor& fd, bool exclusive) {
  // flock waits until the lock is free, and a signal that interrupts the wait starts it again.
  while (::flock(fd.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) return failed();
  }
  return {};
}

SystemResult<struct stat> path_status(std::string_view path) { return status(path, ::stat); }

// lstat describes a symbolic link itself, not its target, which is how rename_no_replace sees a
// dangling link.
SystemResult<struct stat> link_status(std::string_view path) { return status(path, ::lstat); }

SystemResult<std::string> read_link(std::string_view path) {
  auto p = c_path(path);
  if (!p) return std::unexpected(p.error());
  char buf[PATH_MAX];
  // readlink adds no NUL and cuts a long target short. A result that fills the whole buffer may
  // have been cut, so it is reported as ENAMETOOLONG.
  ssize_t n = ::readlink(p->c_str(), buf, sizeof buf);
  if (n < 0) return failed();
  if (static_cast<std::size_t>(n) >= sizeof buf) return std::unexpected(error_of(ENAMETOOLONG));
  return std::string(buf, static_cast<std::size_t>(n));
}

SystemResult<std::string> real_path(std::string_view path) {
  auto p = c_path(path);
  if (!p) return std::unexpected(p.error());
  // With a null buffer, realpath allocates the result with malloc. It is freed once copied.
  char* resolved = ::realpath(p->c_str(), nullptr);
  if (!resolved) return failed();
  std::string out(resolved);
  ::free(resolved);
  return out;
}

SystemResult<void> make_folder(std::string_view path, mode_t mode) {
  return path_call(path, [mode](const char* p) { return ::mkdir(p, mode); });
}

SystemResult<void> remove_folder(std::string_view path) { return path_call(path, ::rmdir); }

SystemResult<void> remove_file(std::string_view path) { return path_call(path, ::unlink); }

SystemResult<void> rename_replacing(std::string_view from, std::string_view to) {
  return two_path_call(from, to, ::rename);
}

SystemResult<void> rename_exclusive(std::string_view from, std::string_view to) {
  return two_path_call(from, to, [](const char* f, const char* t) {
    // RENAME_NOREPLACE makes the check and the rename one step, failing with EEXIST when `to`
    // exists.
    return ::renameat2(AT_FDCWD, f, AT_FDCWD, t, RENAME_NOREPLACE);
  });
}

void sync_folder(std::string_view folder) {
  // An empty folder means the working directory. A failure to open or sync the folder is dropped.
  auto dir = open_file(folder.empty() ? std::string_view(".") : folder, O_RDONLY | O_DIRECTORY);
  if (dir) (void)sync(*dir);
}

FolderListing::~FolderListing() {
  if (dir_) {
    int saved = errno;
    ::closedir(dir_);
    errno = saved;
  }
}

std::optional<std::string_view> FolderListing::next_name() {
  if (auto entry = next_entry()) return entry->name;
  return std::nullopt;
}

std::optional<FolderListing::Entry> FolderListing::next_entry() {
  // readdir returns null both at the end and on an error, so either one ends the listing. The name
  // points into the stream's buffer and is valid only until the next call.
  while (dirent* entry = ::readdir(dir_)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") return Entry{name, entry->d_type};
  }
  return std::nullopt;
}

timespec file_change_clock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

void limit_heap_retention() {
  // A fixed threshold also stops the C library from raising it after each large block it frees,
  // which is what kept those blocks in the heap.
  constexpr int kOwnPagesFrom = 128 * 1024;
  // With these settings, blocks of 128 KiB or more get pages of their own, which go back to the
  // system when freed, and at most two heaps are shared among all threads.
  constexpr int kHeaps = 2;
  ::mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
  ::mallopt(M_ARENA_MAX, kHeaps);
  // The processes started from here (the window's page and network processes) read the same
  // settings from their environment; settings the user gave are left as they are.
  const std::string tunables = "glibc.malloc.mmap_threshold=" + std::to_string(kOwnPagesFrom) +
                               ":glibc.malloc.arena_max=" + std::to_string(kHeaps);
  ::setenv("GLIBC_TUNABLES", tunables.c_str(), 0);
}

SystemResult<FolderListing> list_folder(std::string_view path) {
  auto p = c_path(path);
  if (!p) return std::unexpected(p.error());
  DIR* dir = ::opendir(p->c_str());
  if (!dir) return failed();
  return FolderListing(dir);
}

SystemResult<FolderListing> list_folder(FileDescriptor folder) {
  // fdopendir takes over the descriptor only when it succeeds. On failure `folder` still owns it
  // and closes it when it goes out of scope.
  DIR* dir = ::fdopendir(folder.get());
  if (!dir) return failed();
  folder.release();  // the listing closes it now
  return FolderListing(dir);
}

namespace {

// One piece of a path inside a folder: a separator would name something beyond it.
SystemResult<std::string> c_name(std::string_view name) {
  // An empty name or one with a slash is refused as ENOENT, so openat and unlinkat act only on an
  // entry directly inside `folder`.
  if (name.find('/') != std::string_view::npos || name.empty()) return std::unexpected(error_of(ENOENT));
  return c_path(name);
}

}  // namespace

SystemResult<FileDescriptor> open_at(const FileDescriptor& folder, std::string_view name, int flags) {
  auto n = c_name(name);
  if (!n) return std::unexpected(n.error());
  int fd;
  do {
    fd = ::openat(folder.get(), n->c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed();
  return FileDescriptor(fd);
}

SystemResult<void> remove_folder_at(const FileDescriptor& folder, std::string_view name) {
  auto n = c_name(name);
  if (!n) return std::unexpected(n.error());
  if (::unlinkat(folder.get(), n->c_str(), AT_REMOVEDIR) != 0) return failed();
  return {};
}

// --- sockets ---------------------------------------------------------------------------------

SystemResult<FileDescriptor> open_socket(int family, int type, int protocol) {
  int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return failed();
  return FileDescriptor(fd);
}

SystemResult<void> bind_socket(const FileDescriptor& fd, const sockaddr* address, socklen_t length) {
  if (::bind(fd.get(), address, length) != 0) return failed();
  return {};
}

SystemResult<void> send_datagram(const FileDescriptor& fd, std::string_view bytes, const sockaddr* to,
                                 socklen_t length) {
  while (::sendto(fd.get(), bytes.data(), bytes.size(), 0, to, length) < 0) {
    if (errno != EINTR) return failed();
  }
  return {};
}

SystemResult<void> set_receive_timeout(const FileDescriptor& fd, std::chrono::milliseconds timeout) {
  // SO_RCVTIMEO reads zero as no timeout at all, so a timeout below 1 ms is raised to 1 ms. For
  // example, 2500 ms becomes 2 s and 500000 µs.
  const auto ms = std::max<std::int64_t>(timeout.count(), 1);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return failed();
  return {};
}

SystemResult<std::size_t> receive_datagram(const FileDescriptor& fd, char* buffer, std::size_t size) {
  while (true) {
    // MSG_TRUNC makes recv answer the datagram's full length even when it was longer than `size`,
    // so a caller can tell it was cut by comparing the two.
    ssize_t n = ::recv(fd.get(), buffer, size, MSG_TRUNC);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return failed();
  }
}

SystemResult<void> connect_within(const FileDescriptor& fd, const sockaddr* to, socklen_t length,
                                  std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // The deadline is taken before connect, so the whole call stays within `timeout`.
  const auto deadline = Clock::now() + timeout;
  if (::connect(fd.get(), to, length) == 0) return {};
  // On a non-blocking socket the attempt goes on in the background after EINPROGRESS, and after
  // EINTR too, so both cases wait for the socket to become writable.
  if (errno != EINPROGRESS && errno != EINTR) return failed();
  while (true) {
    // The time left is rounded up, so 0.4 ms left still waits 1 ms instead of timing out early. It
    // is worked out again after each EINTR.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::unexpected(error_of(ETIMEDOUT));
    pollfd watch{fd.get(), POLLOUT, 0};
    int ready = ::poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return failed();
    if (ready == 0) return std::unexpected(error_of(ETIMEDOUT));
    int error = 0;
    socklen_t size = sizeof error;
    // Being writable only means the attempt has ended. SO_ERROR tells whether it succeeded, for
    // example ECONNREFUSED when it did not.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return failed();
    if (error != 0) return std::unexpected(error_of(error));
    return {};
  }
}

}  // namespace sys
}  // namespace kestrova
