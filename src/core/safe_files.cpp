/*
 * Places files without ever overwriting what is already at the destination, through exclusive
 * creation, a no-replace rename and a flushed temporary file renamed into the first free name.
 * Every failure is the sys wrappers' SystemError, and each function that made a file removes it
 * again when a later step fails.
 */
#include "core/safe_files.h"

#include <cerrno>

#include "core/path_text.h"
#include "core/system_error.h"

namespace kestrova {

Result<void, SystemError> rename_no_replace(const std::string& from, const std::string& to) {
  for (const std::string* path : {&from, &to}) {
    // A NUL byte in either path is refused before any system call, as EINVAL carrying
    // check_no_nul's text.
    if (auto r = check_no_nul(*path); !r) return std::unexpected(SystemError{EINVAL, r.error()});
  }
  if (from == to) return {};
  auto renamed = sys::rename_exclusive(from, to);
  if (renamed) return {};
  const int error = renamed.error().number;
  // Only these three errno values mean RENAME_NOREPLACE is not supported. Any other failure,
  // EEXIST included, is returned unchanged.
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return renamed;
  // The file system does not take the flag: look first, then rename.
  auto there = sys::link_status(to);
  // lstat succeeds on anything at `to`, a dangling link included, so the fallback answers EEXIST
  // instead of renaming over it.
  if (there) return std::unexpected(sys::error_of(EEXIST));
  if (there.error().number != ENOENT) return std::unexpected(there.error());
  return sys::rename_replacing(from, to);
}

Result<void, SystemError> create_new_file(const std::string& path, std::string_view bytes, mode_t mode, bool durable) {
  // O_EXCL fails with EEXIST on anything at `path`, and the mode is cut to its permission bits.
  auto file = sys::open_file(path, O_WRONLY | O_CREAT | O_EXCL, mode & 0777);
  if (!file) return std::unexpected(file.error());
  auto written = [&]() -> Result<void, SystemError> {
    if (auto r = sys::write_all(*file, bytes); !r) return r;
    if (durable) return sys::sync(*file);
    return {};
  }();
  if (!written) {
    // O_EXCL made this file for us: nothing of anyone else's is removed.
    (void)file->close();
    (void)sys::remove_file(path);
  }
  return written;
}

Result<std::string, SystemError> write_temporary_file(std::string_view folder, std::string_view name,
                                                      std::string_view bytes, mode_t mode) {
  std::string temp = join_path_piece(folder, std::string(".").append(name).append(".tmp-XXXXXX"));
  auto file = sys::make_temporary_file(temp);
  if (!file) return std::unexpected(file.error());
  auto written = [&]() -> Result<void, SystemError> {
    if (auto r = sys::change_mode(*file, mode); !r) return r;
    if (auto r = sys::write_all(*file, bytes); !r) return r;
    if (auto r = sys::sync(*file); !r) return r;
    return file->close();
  }();
  if (!written) {
    (void)sys::remove_file(temp);
    return std::unexpected(written.error());
  }
  return temp;
}

Result<std::string, SystemError> create_new_file_whole(std::string_view folder,
                                                       const std::function<std::string(int attempt)>& name_for,
                                                       std::string_view bytes, mode_t mode) {
  auto temp = write_temporary_file(folder, name_for(1), bytes, mode);
  if (!temp) return temp;
  // Each EEXIST moves on to the next name. The temporary file keeps its own name throughout, so
  // attempt 2 renames the same file that attempt 1 tried.
  for (int attempt = 1;; ++attempt) {
    std::string path = join_path_piece(folder, name_for(attempt));
    auto placed = rename_no_replace(*temp, path);
    if (placed) {
      // Flushes the folder so the new name itself survives a crash. A failure of this step is not
      // reported.
      sys::sync_folder(folder);
      return path;
    }
    if (placed.error().number != EEXIST) {
      (void)sys::remove_file(*temp);
      return std::unexpected(placed.error());
    }
  }
}

Result<FileDescriptor, SystemError> lock_file_exclusively(std::string_view path) {
  // O_NOFOLLOW makes a symbolic link at `path` fail to open instead of locking its target.
  auto file = sys::open_file(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!file) return file;
  if (auto r = sys::lock_file(*file); !r) return std::unexpected(r.error());
  return file;
}

}  // namespace kestrova
