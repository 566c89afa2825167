#pragma once
// Helpers shared by the native tests: temporary folders, running a command through the
// dispatcher and waiting for its answer.
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"

namespace kestrova::testing {

// A fresh folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Points HOME and the XDG folders at a temporary folder for the life of the object.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Caps the size of the files this process may write while the object lives: a write beyond it
// fails with "File too large (os error 27)" part-way, as a full disk would, and root is bound by
// it too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  unsigned long old_cur_ = 0;
  bool active_ = false;
};

// Runs a command as the page would and waits for its answer ("not found" as the bridge says it).
CommandAnswer call_command(const std::string& name, const nlohmann::json& arguments = nlohmann::json::object());
// The same with an application handle of the test's own (to see the events a command sends).
CommandAnswer call_command(const std::string& name, const nlohmann::json& arguments, AppHandle app);

// An application handle that records every event sent to the page, in the order sent.
class RecordingApp final : public AppServices {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };
  void emit_event(std::string_view name, const nlohmann::json& payload) override;
  std::vector<Event> events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// The same, as kestrova-call prints it: "OK <json>" or "ERR <text>".
std::string call_command_text(const std::string& name, const nlohmann::json& arguments = nlohmann::json::object());


// Runs a shell command line and returns what it wrote on standard output, with its wait status.
struct ShellOutput {
  std::string out;
  int status = -1;
};
ShellOutput run_shell(const std::string& command_line);

std::string read_file(const std::filesystem::path& path);

// A named pipe at `path`, for a write that must block until the test lets it go: a writer waits
// for a reader, and `drain_fifo` is that reader (it reads to the end, so the writer finishes).
// Each says whether it worked.
bool make_fifo(const std::filesystem::path& path);
bool drain_fifo(const std::filesystem::path& path);

// A recorded media-server answer kept in tests/fixtures/plex/ ("section_all/…json"); a missing one
// throws with its path.
std::string plex_fixture(const std::string& name);
void write_file(const std::filesystem::path& path, std::string_view contents);

// A file of one JSON value per line (the error log), each line parsed; none when it is missing.
std::vector<nlohmann::json> read_json_lines(const std::filesystem::path& path);

}  // namespace kestrova::testing
