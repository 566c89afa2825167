#include "video_rename/run_journal.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "core/file_io.h"
#include "core/json_text.h"
#include "core/number_text.h"
#include "core/path_text.h"
#include "core/safe_files.h"
#include "core/system_error.h"
#include "path_map/path_mappings.h"
#include "settings/settings.h"
#include "video_rename/library_folders.h"

namespace kestrova {
namespace {

constexpr std::string_view kJournalSuffix = ".journal";
constexpr const char* kWriteFailed = "Failed to write rollback log: ";
// Outcomes are written together, at most this many at a time: a run of 10,000 files writes about
// forty records instead of one per file. Past the last record, recovery reads the files' paths.
constexpr std::size_t kOutcomesPerRecord = 256;

std::string journal_name(const std::string& stem) { return stem + std::string(kJournalSuffix); }
std::string log_name(const std::string& stem) { return stem + ".json"; }

// The journal is the plan (a rollback log's text, which ends with "]" on a line of its own), then
// one line per record: "R <first index> <'s' or 'f' per operation>" for outcomes, "D <path as a
// JSON text>" for a folder the run is about to make. A record cut short by a crash reads as far
// as it goes ("R" outcomes) or not at all ("D": its folder was not made yet).
struct JournalContent {
  std::vector<RenameOperation> plan;
  std::vector<char> outcomes;  // per operation: 's', 'f', or 0 when none was recorded
  std::vector<std::string> folders;
};

Result<JournalContent> read_journal(std::string_view text) {
  std::size_t plan_end;
  if (text.starts_with("[]")) {
    plan_end = 2;
  } else {
    const std::size_t close = text.find("\n]");
    if (close == std::string_view::npos) return fail("the plan is not whole");
    plan_end = close + 2;
  }
  auto plan = read_rename_operations_text(text.substr(0, plan_end));
  if (!plan) return fail(plan.error());
  JournalContent content{std::move(*plan), {}, {}};
  content.outcomes.assign(content.plan.size(), 0);

  std::string_view rest = text.substr(plan_end);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n', 1);
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (line.starts_with('\n')) line.remove_prefix(1);
    if (line.starts_with("D ")) {
      auto folder = parse_json_document(line.substr(2));
      if (folder && folder->is_string()) content.folders.push_back(folder->get<std::string>());
    } else if (line.starts_with("R ")) {
      line.remove_prefix(2);
      const std::size_t blank = line.find(' ');
      if (blank == std::string_view::npos) continue;
      auto first = parse_int64(line.substr(0, blank));
      if (!first || *first < 0) continue;
      const std::string_view outcomes = line.substr(blank + 1);
      const auto at = static_cast<std::size_t>(*first);
      for (std::size_t i = 0; i < outcomes.size() && at + i < content.outcomes.size(); ++i) {
        if (outcomes[i] == 's' || outcomes[i] == 'f') content.outcomes[at + i] = outcomes[i];
      }
    }
  }
  return content;
}

// Which operations of the plan were done. An operation no record speaks of counts as done when its
// paths say so: its file is at its new path, or was moved on from there by a later operation that
// was done, and its original path is empty or taken by a later operation that was done (in a plan
// of "B → C" then "A → B", B holds A's file once both ran). Only a rename or a move can be told
// that way; anything else unrecorded is left alone (a convert's backup may be another file's).
// Asked last first, so that every later operation is decided when an earlier one looks at it.
std::vector<bool> done_operations(const JournalContent& content) {
  const std::vector<RenameOperation>& plan = content.plan;
  std::vector<bool> done(plan.size(), false);
  // The new and the original paths of the later renames and moves that were done, each in its
  // normal form: one file may be named "a/./B.mkv" by one operation and "a//B.mkv" by the next.
  std::unordered_set<std::string> arrived, left;
  auto place = [](const std::string& path) { return normal_local_path(path).value_or(path); };
  for (std::size_t i = plan.size(); i-- > 0;) {
    const RenameOperation& op = plan[i];
    if (content.outcomes[i] == 's') {
      done[i] = true;
    } else if (content.outcomes[i] == 0 && moves_a_file(op) && op.original_path != op.new_path) {
      done[i] = (left.contains(place(op.new_path)) || anything_at(op.new_path)) &&
                (arrived.contains(place(op.original_path)) || !anything_at(op.original_path));
    }
    if (done[i] && moves_a_file(op)) {
      arrived.insert(place(op.new_path));
      left.insert(place(op.original_path));
    }
  }
  return done;
}

// The folders the journal names, each once, split by whether a done operation's new path lies in
// it: those stay for the undo; the others were made for operations that never finished (the run
// was killed between making an operation's folders and moving its file in), and go now where they
// are empty and lie inside the library.
std::vector<std::string> settle_folders(const JournalContent& content, const std::vector<RollbackEntry>& done) {
  std::unordered_set<std::string> holders, seen;
  for (const auto& entry : done) add_folders_holding(holders, entry.operation.new_path);
  std::vector<std::string> kept, unfinished;
  for (const auto& folder : content.folders) {
    if (!seen.insert(folder).second) continue;
    (holders.contains(folder) ? kept : unfinished).push_back(folder);
  }
  if (!unfinished.empty()) {
    // Read without an error-log line: the command that recovers reads the settings itself.
    if (auto settings = load_settings_value()) {
      remove_run_folders_inside(std::move(unfinished), LibraryFolders(collect_path_mappings_raw(*settings)));
    }
  }
  return kept;
}

Result<void> recover_journal(const std::string& folder, const std::string& journal_path) {
  const std::string name(path_file_name(journal_path));
  const std::string stem = name.substr(0, name.size() - kJournalSuffix.size());
  const std::string log_path = join_path_piece(folder, log_name(stem));
  // The run's log took the journal's place already (the run ended while dropping its journal).
  if (!anything_at(log_path)) {
    auto text = read_whole_file(journal_path);
    if (!text) return fail(text.error());
    auto content = read_journal(*text);
    if (!content) return fail(content.error());
    const std::vector<bool> is_done = done_operations(*content);
    std::vector<RollbackEntry> done;
    for (std::size_t i = 0; i < content->plan.size(); ++i) {
      if (is_done[i]) done.push_back({std::move(content->plan[i]), std::nullopt});
    }
    const std::vector<std::string> folders = settle_folders(*content, done);
    if (!done.empty()) {
      if (auto r = write_folders_record(log_path, folders); !r) return r;
      auto written = write_rollback_log_named(folder, stem, done);
      if (!written) return fail(written.error());
    }
  }
  if (auto r = remove_file(journal_path); !r) return fail(r.error());
  sys::sync_folder(folder);
  return {};
}

}  // namespace

Result<RunJournal> RunJournal::begin(const std::string& logs_folder, std::int64_t unix_seconds,
                                     const std::vector<RenameOperation>& plan) {
  // The stem is free for the log and the journal alike; no other run writes here meanwhile (the
  // file-run lock is held), so the log can take the journal's place under that name at the end.
  int first = 1;
  while (anything_at(join_path_piece(logs_folder, log_name(rollback_log_stem(unix_seconds, first)))) ||
         anything_at(join_path_piece(logs_folder, journal_name(rollback_log_stem(unix_seconds, first))))) {
    ++first;
  }
  const std::string text = rollback_log_text_all_done(plan);
  auto path = create_new_file_whole(
      logs_folder, [&](int attempt) { return journal_name(rollback_log_stem(unix_seconds, first + attempt - 1)); },
      text, kRollbackLogMode);
  if (!path) return fail(kWriteFailed + path.error().text);
  auto file = sys::open_file(*path, O_WRONLY | O_APPEND | O_NOFOLLOW);
  if (!file) {
    (void)remove_file(*path);
    return fail(kWriteFailed + file.error().text);
  }
  const std::string name(path_file_name(*path));
  return RunJournal(logs_folder, name.substr(0, name.size() - kJournalSuffix.size()), text.size(), std::move(*file));
}

// Records are written to the system, not forced to the disk: that survives the process being
// killed, and after a power cut the renames and folders themselves may be lost as well, which
// recovery reads from the paths.
void RunJournal::note_folder(const std::string& folder) {
  std::string bytes = "\nD ";
  append_json_string(bytes, folder);
  (void)sys::write_all(file_, bytes);
}

void RunJournal::record(std::size_t index, bool done, bool at_once) {
  if (pending_outcomes_.empty()) pending_first_ = index;
  pending_outcomes_ += done ? 's' : 'f';
  if (at_once || pending_outcomes_.size() >= kOutcomesPerRecord) write_pending();
}

void RunJournal::write_pending() {
  if (pending_outcomes_.empty()) return;
  (void)sys::write_all(file_, "\nR " + std::to_string(pending_first_) + " " + pending_outcomes_);
  pending_outcomes_.clear();
}

Result<std::string> RunJournal::finish(const std::vector<RollbackEntry>& entries,
                                       const std::vector<std::string>& made_folders, const RunCheckpoint& checkpoint) {
  write_pending();
  const std::string journal_path = join_path_piece(folder_, journal_name(stem_));
  const std::string log_path = join_path_piece(folder_, log_name(stem_));
  if (auto r = write_folders_record(log_path, made_folders); !r) return fail(r.error());
  auto reached = [&] {
    if (checkpoint) checkpoint(RunPoint::writing_log, entries.size());
  };

  const bool all_done =
      std::none_of(entries.begin(), entries.end(), [](const RollbackEntry& e) { return e.error.has_value(); });
  if (all_done && sys::truncate_file(file_, static_cast<off_t>(plan_size_))) {
    // The plan is this run's log word for word: without its records it becomes the log in one
    // rename, and the log's bytes are on the disk already.
    (void)file_.close();
    reached();
    if (rename_no_replace(journal_path, log_path)) {
      sys::sync_folder(folder_);
      return log_path;
    }
  }
  auto written = write_rollback_log_named(folder_, stem_, entries);
  if (!written) return fail(written.error());
  if (*written != log_path && !made_folders.empty()) {
    (void)sys::rename_replacing(folders_record_path(log_path), folders_record_path(*written));
  }
  if (!all_done) reached();
  (void)file_.close();
  (void)remove_file(journal_path);
  sys::sync_folder(folder_);
  return std::move(*written);
}

Result<void> recover_interrupted_runs(const std::string& logs_folder) {
  std::error_code ec;
  std::filesystem::directory_iterator listing(logs_folder, ec);
  if (ec) return {};  // no folder, no journal
  auto journals = list_log_files(std::move(listing), [](std::string_view name) {
    return name.starts_with("rollback_") && name.ends_with(kJournalSuffix);
  });
  for (const auto& journal : journals) {
    const std::string path = journal.path.string();
    if (auto r = recover_journal(logs_folder, path); !r) {
      return fail("Failed to recover an interrupted run: " + path + ": " + r.error());
    }
  }
  return {};
}

}  // namespace kestrova
