#include "subtitle/subtitle_files.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/json_text.h"
#include "core/file_io.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

bool is_subtitle_extension(std::string_view ext) {
  if (!is_valid_utf8(ext)) return false;
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "srt" || lower == "ass" || lower == "ssa" || lower == "vtt";
}

// Whether the character starting at byte `at` of the (valid UTF-8) text is a letter or a digit.
bool letter_or_digit_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  return c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_isdigit(c));
}

bool all_letters(std::string_view text) {
  if (text.empty()) return false;
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return false;
  }
  return true;
}

std::optional<std::string> letters_after_last(std::string_view stem, char separator) {
  auto at = stem.rfind(separator);
  std::string_view piece = at == std::string_view::npos ? stem : stem.substr(at + 1);
  if (!all_letters(piece)) return std::nullopt;
  return std::string(piece);
}

}  // namespace

std::optional<std::string> subtitle_language_tag(std::string_view name) {
  const std::string last = to_utf8_lossy(path_file_name(name));
  const auto dot = last.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string_view stem = std::string_view(last).substr(0, dot);
  if (auto tag = letters_after_last(stem, '_')) return tag;
  return letters_after_last(stem, '.');
}

std::vector<SubtitleFile> find_subtitle_files(std::string_view video_path) {
  std::vector<SubtitleFile> found;
  // A root has no parent and is listed itself.
  const std::string folder = parent_folder(video_path);
  const std::string stem = to_utf8_lossy(path_file_stem(video_path));

  if (folder.find('\0') != std::string::npos) return found;
  std::error_code ec;
  fs::directory_iterator listing(fs::path(folder), ec);
  if (ec) return found;
  for (; listing != fs::directory_iterator(); listing.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *listing;
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec) || type_ec) continue;  // follows links; a broken one is skipped
    const std::string raw_name = entry.path().filename().native();
    auto ext = path_extension(raw_name);
    if (!ext || !is_subtitle_extension(*ext)) continue;
    const std::string name = to_utf8_lossy(raw_name);
    if (!name.starts_with(stem) || letter_or_digit_at(name, stem.size())) continue;
    SubtitleFile file;
    file.path = to_utf8_lossy(join_path_piece(folder, raw_name));
    file.new_path = file.path;
    // Only what follows the video's stem can name a language: "Film.srt" beside "Film.mkv" has none.
    file.language = subtitle_language_tag(std::string_view(name).substr(stem.size()));
    found.push_back(std::move(file));
  }
  return found;
}

Result<EncodingDetection> detect_text_encoding(std::string_view path) {
  const std::string p(path);
  auto file = sys::open_file(p, O_RDONLY);
  if (!file) return fail("Failed to open file " + p + ": " + file.error().text);
  std::array<unsigned char, 1024> buf{};
  // One read: a short answer is used as it is.
  auto read = sys::read_some(*file, reinterpret_cast<char*>(buf.data()), buf.size());
  if (!read) return fail("Failed to read file " + p + ": " + read.error().text);
  const std::size_t n = *read;
  auto begins = [&](std::initializer_list<unsigned char> mark) {
    if (n < mark.size()) return false;
    std::size_t i = 0;
    for (unsigned char b : mark) {
      if (buf[i++] != b) return false;
    }
    return true;
  };
  if (n == 0) return EncodingDetection{"empty", false};
  if (begins({0xEF, 0xBB, 0xBF})) return EncodingDetection{"utf-8", true};
  if (begins({0xFF, 0xFE})) return EncodingDetection{"utf-16le", true};
  if (begins({0xFE, 0xFF})) return EncodingDetection{"utf-16be", true};
  return EncodingDetection{"utf-8", false};
}

}  // namespace kestrova
