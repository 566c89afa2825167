#include "core/file_io.h"

#include <algorithm>
#include <cerrno>

#include "core/json_text.h"
#include "core/path_text.h"
#include "core/safe_files.h"
#include "core/system_calls.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

bool is_folder(std::string_view path) {
  auto st = sys::path_status(path);
  return st && S_ISDIR(st->st_mode);
}

// The file a chain of symbolic links at `path` ends in, or `path` itself when it is no link. The
// end need not exist yet: a link to a file not made yet is written through, as opening it would.
Result<std::string> link_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    auto st = sys::link_status(path);
    if (!st || !S_ISLNK(st->st_mode)) return path;
    auto next = sys::read_link(path);
    if (!next) return fail(next.error());
    if (!next->starts_with('/')) {
      std::string folder = parent_folder(path);
      if (!folder.empty()) *next = join_path_piece(folder, *next);
    }
    path = std::move(*next);
  }
  return fail(sys::error_of(ELOOP));
}

}  // namespace

Result<void> make_folder_tree(std::string_view path, mode_t mode, std::vector<std::string>* made,
                              const std::function<void(const std::string&)>& before_making) {
  if (auto r = check_no_nul(path); !r) return r;
  if (path.empty() || is_folder(path)) return {};
  auto created = [&]() -> Result<void> {
    if (made) made->emplace_back(path);
    return {};
  };
  if (before_making) before_making(std::string(path));
  auto result = sys::make_folder(path, mode);
  if (result) return created();
  if (result.error().number == ENOENT) {
    std::string parent = parent_folder(path);
    if (!parent.empty() && parent != path) {
      if (auto r = make_folder_tree(parent, mode, made, before_making); !r) return r;
      result = sys::make_folder(path, mode);
      if (result) return created();
    }
  }
  // Another caller may have made it in the meantime.
  if (is_folder(path)) return {};
  return fail(result.error());
}

std::vector<std::string> remove_empty_folders(std::vector<std::string> folders) {
  auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
  std::vector<std::string> removed;
  for (auto& folder : folders) {
    if (sys::remove_folder(folder)) removed.push_back(std::move(folder));
  }
  return removed;
}

SystemResult<FileDescriptor> open_regular_file(std::string_view path) {
  // Opening a pipe for reading waits for a writer unless it is asked not to wait.
  auto file = sys::open_file(path, O_RDONLY | O_NONBLOCK);
  if (!file) return file;
  auto st = sys::file_status(*file);
  if (!st) return std::unexpected(st.error());
  if (!S_ISREG(st->st_mode)) return std::unexpected(SystemError{EINVAL, "Not a regular file"});
  return file;
}

Result<std::string> read_whole_file(std::string_view path) {
  auto file = sys::open_file(path, O_RDONLY);
  if (!file) return fail(file.error());
  return read_to_end(*file);
}

Result<std::string> read_to_end(const FileDescriptor& file, std::size_t limit) {
  std::string out;
  // A file's size is known up front: its bytes go straight into their place, and a file that
  // grows meanwhile is read on to its end (or the limit).
  std::size_t expected = 0;
  if (auto st = sys::file_status(file); st && S_ISREG(st->st_mode) && st->st_size > 0) {
    expected = static_cast<std::size_t>(st->st_size);
  }
  out.resize(std::min(expected > 0 ? expected + 1 : std::size_t{65536}, limit));
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == out.size()) out.resize(std::min(out.size() * 2, limit));
    auto n = sys::read_some(file, out.data() + filled, out.size() - filled);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    filled += *n;
  }
  out.resize(filled);
  if (out.capacity() - filled > 65536) out.shrink_to_fit();  // a file that shrank meanwhile
  return out;
}

Result<std::string> read_utf8_file(std::string_view path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(kInvalidUtf8Text);
  return bytes;
}

Result<void> remove_file(std::string_view path) {
  if (auto r = sys::remove_file(path); !r) return fail(r.error());
  return {};
}

bool metadata_readable(std::string_view path) { return sys::path_status(path).has_value(); }

Result<void> replace_file_contents(std::string_view path, std::string_view bytes, mode_t mode) {
  if (auto r = check_no_nul(path); !r) return r;
  auto target = link_target(std::string(path));
  if (!target) return fail(target.error());
  std::string folder = parent_folder(*target);
  auto temp = write_temporary_file(folder, path_file_name(*target), bytes, mode);
  if (!temp) return fail(temp.error());
  if (auto r = sys::rename_replacing(*temp, *target); !r) {
    (void)sys::remove_file(*temp);
    return fail(r.error());
  }
  // Make the rename itself durable; the new content is in place either way.
  sys::sync_folder(folder);
  return {};
}

Result<void> write_text_file(std::string_view path, std::string_view contents) {
  auto file = sys::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!file) return fail(file.error());
  if (auto r = sys::write_all(*file, contents); !r) return fail(r.error());
  return {};
}

bool anything_at(std::string_view path) { return sys::link_status(path).has_value(); }

}  // namespace kestrova
