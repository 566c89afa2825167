#include "video_rename/file_operations.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "core/file_io.h"
#include "core/path_text.h"
#include "core/safe_files.h"
#include "core/system_calls.h"
#include "core/system_error.h"
#include "subtitle/subtitle_files.h"

namespace kestrova {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// "rename" and "move" share one step; only the words of the failure differ.
std::optional<std::string_view> rename_verb(const std::string& type) {
  if (type == "rename") return "rename";
  if (type == "move") return "move";
  return std::nullopt;
}

std::unexpected<std::string> rename_failure(std::string_view verb, const RenameOperation& op, const SystemError& e) {
  return fail("Failed to " + std::string(verb) + " " + op.original_path + " to " + op.new_path + ": " + e.text);
}

Result<void> rename_step(std::string_view verb, const RenameOperation& op) {
  if (auto r = rename_no_replace(op.original_path, op.new_path); !r) return rename_failure(verb, op, r.error());
  return {};
}

// Moves `from` to `to` for an undo, never replacing. When `to`'s folder is gone (a clean-up
// removed it after the run) and there is something at `from` to move, the missing folders are
// made again first (0755, only those that are missing); one that cannot be made is the failure.
Result<void> move_back(const std::string& from, const std::string& to,
                       const std::function<std::string(const SystemError&)>& move_failure) {
  auto moved = rename_no_replace(from, to);
  if (!moved && moved.error().number == ENOENT && anything_at(from)) {
    if (std::string parent = parent_folder(to); !parent.empty()) {
      if (auto r = make_folder_tree(parent, 0755); !r) return fail("Failed to create directory " + parent + ": " + r.error());
    }
    moved = rename_no_replace(from, to);
  }
  if (!moved) return fail(move_failure(moved.error()));
  return {};
}

// Strict UTF-16: an odd length or an unpaired surrogate is no text at all.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  auto unit = [&](std::size_t i) -> char32_t {
    auto lo = static_cast<unsigned char>(bytes[little_endian ? i : i + 1]);
    auto hi = static_cast<unsigned char>(bytes[little_endian ? i + 1 : i]);
    return static_cast<char32_t>((hi << 8) | lo);
  };
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return std::nullopt;
      char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    char buf[4];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// The text that follows the new mark: the source's text in UTF-8, without a mark of its own.
std::optional<std::string> converted_text(std::string_view bytes, const EncodingDetection& detected) {
  if (detected.encoding == "empty") return std::string();
  if (detected.encoding == "utf-16le" || detected.encoding == "utf-16be") {
    if (bytes.size() < 2) return std::nullopt;
    return utf16_to_utf8(bytes.substr(2), detected.encoding == "utf-16le");
  }
  if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  return std::string(bytes);
}

Result<void> write_converted(const RenameOperation& op, std::string_view text, mode_t mode) {
  if (auto r = check_no_nul(op.new_path); !r) return fail("Failed to create output file: " + r.error());
  if (op.new_path == op.original_path) {
    // In place: the new content replaces the old in one step, so a failure half-way (a full disk)
    // leaves the source as it was instead of a truncated file.
    std::string content(kUtf8Mark);
    content += text;
    if (auto r = replace_file_contents(op.new_path, content, mode); !r) {
      return fail("Failed to create output file: " + r.error());
    }
    return {};
  }
  // Anywhere else the output must be a new file, so an existing one (the source or the backup
  // under another name included) is never emptied. One that fails part-way is ours: it goes.
  auto file = sys::open_file(op.new_path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!file) return fail("Failed to create output file: " + file.error().text);
  auto written = [&]() -> Result<void> {
    if (auto r = sys::write_all(*file, kUtf8Mark); !r) return fail("Failed to write BOM: " + r.error().text);
    if (auto r = sys::write_all(*file, text); !r) return fail("Failed to write converted content: " + r.error().text);
    if (auto r = file->close(); !r) return fail("Failed to write converted content: " + r.error().text);
    return {};
  }();
  if (!written) {
    (void)file->close();
    (void)sys::remove_file(op.new_path);
  }
  return written;
}

Result<void> convert(const RenameOperation& op) {
  if (!op.backup_path) return {};
  const std::string& source = op.original_path;
  // The source is read whole first: the backup is a copy of exactly these bytes, and text that
  // cannot be converted fails before any file is made. A file too large for a subtitle fails
  // before a byte of it is read; one that grows past the limit while it is read fails as well.
  auto file = open_regular_file(source);
  if (!file) return fail("Failed to create backup: " + file.error().text);
  auto st = sys::file_status(*file);
  if (!st) return fail("Failed to create backup: " + st.error().text);
  const auto too_large = [&] { return fail("Failed to read input file: " + subtitle_too_large_text(source)); };
  if (static_cast<std::uint64_t>(st->st_size) > kLargestConvertibleSubtitle) return too_large();
  auto bytes = read_to_end(*file, kLargestConvertibleSubtitle + 1);
  if (!bytes) return fail("Failed to create backup: " + bytes.error());
  if (bytes->size() > kLargestConvertibleSubtitle) return too_large();
  auto detected = detect_text_encoding(source);
  if (!detected) return fail(detected.error());
  auto text = converted_text(*bytes, *detected);
  if (!text) return fail("Failed to read input file: invalid UTF-16 data");

  // A backup path that names the source itself (or any existing file) fails here.
  const bool in_place = op.new_path == source;
  if (auto r = create_new_file(*op.backup_path, *bytes, st->st_mode & 0777, in_place); !r) {
    return fail("Failed to create backup: " + r.error().text);
  }
  return write_converted(op, *text, st->st_mode & 07777);
}

// Whether two regular files hold the same bytes; sizes are compared before any byte is read.
bool same_content(const std::string& a, const std::string& b) {
  auto x = open_regular_file(a);
  auto y = open_regular_file(b);
  if (!x || !y) return false;
  auto x_status = sys::file_status(*x);
  auto y_status = sys::file_status(*y);
  if (!x_status || !y_status || x_status->st_size != y_status->st_size) return false;
  const auto size = static_cast<std::size_t>(x_status->st_size);
  auto x_bytes = read_to_end(*x, size + 1);
  auto y_bytes = read_to_end(*y, size + 1);
  return x_bytes && y_bytes && *x_bytes == *y_bytes;
}

}  // namespace

Result<void> execute_rename_operation(const RenameOperation& op, std::vector<std::string>* made_folders,
                                      const std::function<void(const std::string&)>& before_making) {
  auto verb = rename_verb(op.operation_type);
  if (!verb) return fail("Unknown operation type: " + op.operation_type);
  // Usually the destination's folder is there and one rename that never replaces does it all;
  // the folders it lacks are made only when the rename says so, and taken back when it fails.
  auto renamed = rename_no_replace(op.original_path, op.new_path);
  std::vector<std::string> made;
  if (!renamed && (renamed.error().number == ENOENT || renamed.error().number == ENOTDIR)) {
    // The source first (a link must lead to a file): an operation that cannot run makes no folder.
    if (!metadata_readable(op.original_path)) return fail("Source file does not exist: " + op.original_path);
    if (std::string parent = parent_folder(op.new_path); !parent.empty()) {
      if (auto r = make_folder_tree(parent, 0777, &made, before_making); !r) {
        remove_empty_folders(std::move(made));
        return fail("Failed to create directory " + parent + ": " + r.error());
      }
    }
    renamed = rename_no_replace(op.original_path, op.new_path);
  }
  if (!renamed) {
    remove_empty_folders(std::move(made));
    return rename_failure(*verb, op, renamed.error());
  }
  if (made_folders) made_folders->insert(made_folders->end(), made.begin(), made.end());
  return {};
}

Result<void> execute_file_operation(const RenameOperation& op) {
  if (auto verb = rename_verb(op.operation_type)) return rename_step(*verb, op);
  if (op.operation_type == "convert") return convert(op);
  return fail("Unknown operation type: " + op.operation_type);
}

Result<void> restore_backup(const std::string& backup_path, const RenameOperation& op) {
  const std::string& original = op.original_path;
  auto failure = [&](const std::string& text) {
    return "Failed to restore backup " + backup_path + " to " + original + ": " + text;
  };
  if (auto r = check_no_nul(backup_path); !r) return fail(failure(r.error()));
  // A file at the original path is replaced only when nothing is lost by it: after a convert in
  // place it is the convert's own output, and a file with the backup's very bytes is the same text.
  if (backup_path != original && anything_at(original) &&
      (op.new_path == original || same_content(backup_path, original))) {
    if (auto r = sys::rename_replacing(backup_path, original); !r) return fail(failure(r.error().text));
    return {};
  }
  return move_back(backup_path, original, [&](const SystemError& e) { return failure(e.text); });
}

Result<void> undo_file_operation(const RenameOperation& op) {
  if (rename_verb(op.operation_type)) {
    return move_back(op.new_path, op.original_path, [&](const SystemError& e) {
      return "Failed to undo rename " + op.new_path + " to " + op.original_path + ": " + e.text;
    });
  }
  if (op.operation_type == "convert") {
    // Without a backup, or with the backup gone (restored before), there is nothing to reverse.
    if (!op.backup_path || !metadata_readable(*op.backup_path)) return {};
    return restore_backup(*op.backup_path, op);
  }
  return fail("Cannot undo unknown operation type: " + op.operation_type);
}

}  // namespace kestrova
