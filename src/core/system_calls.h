#pragma once
// The one layer over the operating system's file calls: each call is wrapped once here, returns
// a value or a SystemError (the errno and its text, "No such file or directory (os error 2)"),
// retries an interrupted call, and refuses a path with a NUL byte (it would silently cut the path
// short) with "file name contained an unexpected NUL byte" (errno EINVAL). Nothing else outside
// the platform layer calls the system itself.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kestrova {

template <class T>
using SystemResult = Result<T, SystemError>;

// An open file descriptor, closed when it goes out of scope (errno survives that close).
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports what the close said (a delayed write error shows here).
  SystemResult<void> close();

 private:
  int fd_ = -1;
};

namespace sys {

SystemError error_of(int number);
SystemError last_error();

// --- descriptors ---------------------------------------------------------------------------
SystemResult<FileDescriptor> open_file(std::string_view path, int flags, mode_t mode = 0);
// A new file from a template ending in "XXXXXX", which is filled in.
SystemResult<FileDescriptor> make_temporary_file(std::string& path_template);
// At most `size` bytes; 0 at the end of the file.
SystemResult<std::size_t> read_some(const FileDescriptor& fd, char* buffer, std::size_t size);
// Every byte; a write that takes none fails with "failed to write whole buffer".
SystemResult<void> write_all(const FileDescriptor& fd, std::string_view bytes);
SystemResult<void> sync(const FileDescriptor& fd);
SystemResult<struct stat> file_status(const FileDescriptor& fd);
// Cuts the file to its first `size` bytes.
SystemResult<void> truncate_file(const FileDescriptor& fd, off_t size);
SystemResult<void> change_mode(const FileDescriptor& fd, mode_t mode);
// An advisory lock on the whole file (`flock`), waited for; `exclusive` or shared.
SystemResult<void> lock_file(const FileDescriptor& fd, bool exclusive = true);

// --- paths -----------------------------------------------------------------------------------
SystemResult<struct stat> path_status(std::string_view path);  // follows links
SystemResult<struct stat> link_status(std::string_view path);  // the link itself
SystemResult<std::string> read_link(std::string_view path);
// The absolute path with every link, "." and ".." resolved (`realpath`); the file must exist.
SystemResult<std::string> real_path(std::string_view path);
SystemResult<void> make_folder(std::string_view path, mode_t mode);
SystemResult<void> remove_folder(std::string_view path);  // only an empty one
SystemResult<void> remove_file(std::string_view path);
// Replaces whatever is at `to`.
SystemResult<void> rename_replacing(std::string_view from, std::string_view to);
// Never replaces: EEXIST when something is at `to`; EINVAL, ENOSYS or ENOTSUP when the file
// system does not know the flag.
SystemResult<void> rename_exclusive(std::string_view from, std::string_view to);
// Flushes a folder's entries (a rename into it) to the disk; what it says is not a failure of
// the step before it, so it answers nothing.
void sync_folder(std::string_view folder);
// The clock the kernel stamps file and folder changes with (coarse wall time): a change made
// after this reading carries a time no earlier than it.
timespec file_change_clock();

// Keeps the C library from holding on to memory the program has freed: blocks of 128 KiB and
// more (a server's answer, a whole library's preview) get pages of their own that go back to the
// system when freed, and threads share two heaps rather than growing one each. Called once at
// start, before any thread. Without it, each preview of a large library left the window's
// process tens of megabytes larger. The processes started afterwards (WebKit's page and network
// processes among them) get the same settings through the C library's tunables in their
// environment, unless the user has set those.
void limit_heap_retention();

// A folder's entries, "." and ".." left out.
class FolderListing {
 public:
  explicit FolderListing(DIR* dir) : dir_(dir) {}
  FolderListing(FolderListing&& other) noexcept : dir_(other.dir_) { other.dir_ = nullptr; }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  FolderListing& operator=(FolderListing&&) = delete;
  ~FolderListing();
  // The next name, none at the end (or when the listing fails part-way).
  std::optional<std::string_view> next_name();
  // The next name with the type the folder gives for it (`DT_REG`, `DT_LNK`, …; `DT_UNKNOWN` where
  // the file system keeps none), so a caller looks up only the entries it must.
  struct Entry {
    std::string_view name;
    unsigned char type;
  };
  std::optional<Entry> next_entry();

 private:
  DIR* dir_;
};
SystemResult<FolderListing> list_folder(std::string_view path);
// The listing of an open folder, which it takes over.
SystemResult<FolderListing> list_folder(FileDescriptor folder);

// --- inside an open folder (the folder's path is not read again, so no link on it is met) ------
// `name` is one piece: a "/" in it is refused with ENOENT, so nothing beyond the folder is named.
SystemResult<FileDescriptor> open_at(const FileDescriptor& folder, std::string_view name, int flags);
// Removes the empty folder `name` (`unlinkat` with AT_REMOVEDIR).
SystemResult<void> remove_folder_at(const FileDescriptor& folder, std::string_view name);

// --- sockets ---------------------------------------------------------------------------------
// A new socket, closed on exec.
SystemResult<FileDescriptor> open_socket(int family, int type, int protocol = 0);
SystemResult<void> bind_socket(const FileDescriptor& fd, const sockaddr* address, socklen_t length);
SystemResult<void> send_datagram(const FileDescriptor& fd, std::string_view bytes, const sockaddr* to,
                                 socklen_t length);
// Whole milliseconds; zero would mean "wait forever", so it is raised to 1 ms.
SystemResult<void> set_receive_timeout(const FileDescriptor& fd, std::chrono::milliseconds timeout);
// One datagram into the buffer; answers its full length, more than `size` when the kernel cut it.
SystemResult<std::size_t> receive_datagram(const FileDescriptor& fd, char* buffer, std::size_t size);
// Connects a non-blocking socket, waiting at most `timeout` (ETIMEDOUT when it passes).
SystemResult<void> connect_within(const FileDescriptor& fd, const sockaddr* to, socklen_t length,
                                  std::chrono::milliseconds timeout);

}  // namespace sys
}  // namespace kestrova
