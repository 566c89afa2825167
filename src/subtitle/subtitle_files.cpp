#include "subtitle/subtitle_files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/json_text.h"
#include "core/file_io.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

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

// The entries of one folder that have a subtitle's extension, in listing order, and the same
// sorted by name so the ones a video's stem begins can be found without reading them all (5,000
// films loose in one folder would otherwise make a preview quadratic).
struct SubtitleFolder {
  struct Entry {
    std::string raw_name;
    std::string name;         // as text
    bool known_regular;       // the folder says so; otherwise (a link, an unknown type) it is looked up
  };
  std::vector<Entry> entries;
  std::vector<std::uint32_t> by_name;
  // The names of every entry the folder says is a regular file or a folder, one after another,
  // and where each lies in that text, sorted by name (one allocation, not one per name).
  std::string present_names;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> present;
  std::string_view present_name(std::pair<std::uint32_t, std::uint32_t> at) const {
    return std::string_view(present_names).substr(at.first, at.second);
  }
  // What the folder was when it was listed.
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  timespec modified{};
};

namespace {

std::atomic<std::uint64_t> folders_listed{0};

// Folders listed before, kept across searches; dropped whole once there are too many to keep.
constexpr std::size_t kKeptFoldersCap = 100'000;
std::mutex kept_mutex;
std::unordered_map<std::string, std::shared_ptr<const SubtitleFolder>>& kept_folders() {
  static std::unordered_map<std::string, std::shared_ptr<const SubtitleFolder>> kept;
  return kept;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool unchanged(const SubtitleFolder& folder, const struct stat& now) {
  return folder.device == now.st_dev && folder.inode == now.st_ino && same_time(folder.changed, now.st_ctim) &&
         same_time(folder.modified, now.st_mtim);
}

std::shared_ptr<const SubtitleFolder> list_subtitle_folder(const std::string& path) {
  static const auto nothing = std::make_shared<const SubtitleFolder>();
  if (path.find('\0') != std::string::npos) return nothing;
  auto status = sys::path_status(path);
  if (!status || !S_ISDIR(status->st_mode)) return nothing;
  {
    std::lock_guard lock(kept_mutex);
    auto kept = kept_folders().find(path);
    if (kept != kept_folders().end() && unchanged(*kept->second, *status)) return kept->second;
  }

  // A change made after this reading is stamped no earlier than it; one stamped earlier was in
  // place before the listing began, so the listing is kept only when the folder's times are.
  const timespec listing_began = sys::file_change_clock();
  auto listing = sys::list_folder(path);
  if (!listing) return nothing;
  folders_listed.fetch_add(1, std::memory_order_relaxed);
  auto folder = std::make_shared<SubtitleFolder>();
  folder->device = status->st_dev;
  folder->inode = status->st_ino;
  folder->changed = status->st_ctim;
  folder->modified = status->st_mtim;
  while (auto entry = listing->next_entry()) {
    if (entry->type == DT_REG || entry->type == DT_DIR) {
      folder->present.emplace_back(folder->present_names.size(), entry->name.size());
      folder->present_names.append(entry->name);
    }
    if (entry->type != DT_REG && entry->type != DT_LNK && entry->type != DT_UNKNOWN) continue;
    auto ext = path_extension(entry->name);
    if (!ext || !is_subtitle_extension(*ext)) continue;
    folder->entries.push_back({std::string(entry->name), to_utf8_lossy(entry->name), entry->type == DT_REG});
  }
  folder->by_name.resize(folder->entries.size());
  for (std::uint32_t i = 0; i < folder->by_name.size(); ++i) folder->by_name[i] = i;
  std::sort(folder->by_name.begin(), folder->by_name.end(),
            [&](std::uint32_t a, std::uint32_t b) { return folder->entries[a].name < folder->entries[b].name; });
  std::sort(folder->present.begin(), folder->present.end(),
            [&](auto a, auto b) { return folder->present_name(a) < folder->present_name(b); });

  if (earlier(status->st_ctim, listing_began) && earlier(status->st_mtim, listing_began)) {
    std::lock_guard lock(kept_mutex);
    auto& kept = kept_folders();
    if (kept.size() >= kKeptFoldersCap) kept.clear();
    kept.insert_or_assign(path, folder);
  }
  return folder;
}

}  // namespace

const SubtitleFolder& SubtitleSearch::folder_of(const std::string& folder_path) {
  // Videos come folder by folder: the folder of the one before is most often this one's.
  if (last_folder_ != nullptr && folder_path == last_folder_path_) return *last_folder_;
  auto [at, inserted] = folders_.try_emplace(folder_path);
  if (inserted) at->second = list_subtitle_folder(folder_path);
  last_folder_path_ = folder_path;
  last_folder_ = at->second.get();
  return *at->second;
}

bool SubtitleSearch::listed_there(std::string_view path) {
  const std::string_view name = path_file_name(path);
  if (name.empty() || name == "." || name == ".." || path.ends_with('/')) return false;
  const SubtitleFolder& folder = folder_of(parent_folder(path));
  auto at = std::lower_bound(folder.present.begin(), folder.present.end(), name,
                             [&](auto entry, std::string_view n) { return folder.present_name(entry) < n; });
  return at != folder.present.end() && folder.present_name(*at) == name;
}

std::vector<SubtitleFile> SubtitleSearch::find(std::string_view video_path) {
  std::vector<SubtitleFile> found;
  // A root has no parent and is listed itself.
  const std::string folder_path = parent_folder(video_path);
  const std::string stem = to_utf8_lossy(path_file_stem(video_path));
  const SubtitleFolder& folder = folder_of(folder_path);

  // The entries whose names begin with the stem, in listing order.
  std::vector<std::uint32_t> matches;
  auto name_of = [&](std::uint32_t i) -> const std::string& { return folder.entries[i].name; };
  auto first = std::lower_bound(folder.by_name.begin(), folder.by_name.end(), stem,
                                [&](std::uint32_t i, const std::string& s) { return name_of(i) < s; });
  for (auto it = first; it != folder.by_name.end() && name_of(*it).starts_with(stem); ++it) matches.push_back(*it);
  std::sort(matches.begin(), matches.end());

  for (std::uint32_t i : matches) {
    const SubtitleFolder::Entry& entry = folder.entries[i];
    if (letter_or_digit_at(entry.name, stem.size())) continue;
    const std::string raw_path = join_path_piece(folder_path, entry.raw_name);
    if (!entry.known_regular) {  // follows links; a broken one is skipped
      auto target = sys::path_status(raw_path);
      if (!target || !S_ISREG(target->st_mode)) continue;
    }
    SubtitleFile file;
    file.path = to_utf8_lossy(raw_path);
    file.new_path = file.path;
    // Only what follows the video's stem can name a language: "Film.srt" beside "Film.mkv" has none.
    file.language = subtitle_language_tag(std::string_view(entry.name).substr(stem.size()));
    found.push_back(std::move(file));
  }
  return found;
}

std::vector<SubtitleFile> find_subtitle_files(std::string_view video_path) {
  return SubtitleSearch().find(video_path);
}

std::uint64_t subtitle_folders_listed() { return folders_listed.load(std::memory_order_relaxed); }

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

std::string subtitle_too_large_text(std::string_view path) {
  return std::string(path) + " is larger than " + std::to_string(kLargestConvertibleSubtitle / (1024 * 1024)) +
         " MiB: a subtitle that large is not converted";
}

}  // namespace kestrova
