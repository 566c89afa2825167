/*
 * Implements the shared test helpers. TempDir, TempHome and FileSizeLimit each make a change in
 * their constructor and undo it in their destructor. call_command turns the dispatcher's answer
 * callback into a blocking call, and small readers and writers handle files, named pipes, shell
 * output and recorded answers. TempHome owns its TempDir, so the folder exists before HOME points
 * at it and is removed only after the variables are restored.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>

namespace kestrova::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in place, hence the writable buffer; the folder is made with mode
  // 0700.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overloads keep the destructor from throwing; an error ends the permission walk
  // early and remove_all still runs.
  std::error_code ec;
  // Make read-only folders removable again before deleting the tree.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                           std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome() {
  // An unset variable is saved as nullopt, so the destructor unsets it again instead of setting it
  // empty.
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  setenv("HOME", dir_.str().c_str(), 1);
  // With the XDG variables gone, every location falls back to folders under the new HOME.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  // Without this, a write past the limit would raise SIGXFSZ and end the test program.
  std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of the signal ending the process
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  old_cur_ = limit.rlim_cur;
  // Only the soft limit changes, so the destructor can raise it back up to the untouched hard
  // limit.
  limit.rlim_cur = bytes;
  // Left false when setrlimit refuses.
  active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = old_cur_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, SIG_DFL);
}

namespace {
class NullApp final : public AppServices {
 public:
  // Every event is dropped.
  void emit_event(std::string_view, const nlohmann::json&) override {}
};
}  // namespace

CommandAnswer call_command(const std::string& name, const nlohmann::json& arguments) {
  return call_command(name, arguments, std::make_shared<NullApp>());
}

void RecordingApp::emit_event(std::string_view name, const nlohmann::json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back(Event{std::string(name), payload});
}

std::vector<RecordingApp::Event> RecordingApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

CommandAnswer call_command(const std::string& name, const nlohmann::json& arguments, AppHandle app) {
  std::promise<CommandAnswer> promise;
  auto future = promise.get_future();
  CommandCall call;
  call.name = name;
  call.arguments = arguments;
  call.app = std::move(app);
  // The callback captures the local promise by reference; future.get below blocks until the
  // dispatcher calls it, from whatever thread.
  call.answer = [&promise](CommandAnswer a) { promise.set_value(std::move(a)); };
  // An unknown name returns at once, without waiting.
  if (!dispatch_command(std::move(call))) return CommandAnswer{false, "Command " + name + " not found"};
  return future.get();
}

std::string call_command_text(const std::string& name, const nlohmann::json& arguments) {
  auto a = call_command(name, arguments);
  return (a.ok ? "OK " : "ERR ") + a.body;
}

ShellOutput run_shell(const std::string& command_line) {
  ShellOutput result;
  FILE* pipe = popen(command_line.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  // A wait status, not an exit code; -1 stays when popen fails.
  result.status = pclose(pipe);
  return result;
}

std::string read_file(const std::filesystem::path& path) {
  // A missing file reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool make_fifo(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0600) == 0; }

bool drain_fifo(const std::filesystem::path& path) {
  // Opening blocks until a writer opens the pipe; reading to the end lets that writer finish.
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buffer[256];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
  return true;
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
  // Truncates any previous contents.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::vector<nlohmann::json> read_json_lines(const std::filesystem::path& path) {
  std::vector<nlohmann::json> lines;
  const std::string text = read_file(path);
  std::size_t start = 0;
  // A final newline ends the loop without an empty entry, and a missing file gives no lines.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

std::string plex_fixture(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(KESTROVA_FIXTURES_DIR) / "plex" / name;
  // A missing answer must fail its test by name, never pass an empty text to a parser.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("recorded server answer not found: " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace kestrova::testing
