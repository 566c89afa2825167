#include "commands/dispatcher.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "commands/command_table.h"
#include "core/secret_text.h"
#include "core/worker_pool.h"

namespace kestrova {
namespace {

// A token the page hands a command is a secret the process now holds: from here on no error
// text or log line carries it, whichever module writes them.
void remember_argument_secrets(const CommandCall& call) {
  const auto* arguments = std::get_if<nlohmann::json>(&call.arguments);
  if (arguments == nullptr || !arguments->is_object()) return;
  for (const auto& [name, value] : arguments->items()) {
    if (value.is_string() && is_secret_name(name)) remember_secret(value.get_ref<const std::string&>());
  }
}

// Runs one command so that its call is answered exactly once, even when the work throws. Every
// error text leaves through here, so here it loses every secret, whatever wrote it (our own
// text, libcurl's, a server's body).
void run_answered(const CommandEntry& entry, CommandCall& call) {
  remember_argument_secrets(call);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  AnswerSink raw_sink = std::move(call.answer);
  AnswerSink sink = [raw_sink](CommandAnswer a) {
    if (!a.ok) a.body = redact_secrets(a.body);
    if (raw_sink) raw_sink(std::move(a));
  };
  call.answer = [answered, sink](CommandAnswer a) {
    if (!answered->exchange(true)) sink(std::move(a));
  };
  auto answer_failure = [&](const char* what) {
    if (!answered->exchange(true)) sink(CommandAnswer{false, std::string(entry.name) + " failed: " + what});
  };
  try {
    entry.run(call);
  } catch (const std::exception& e) {
    answer_failure(e.what());
  } catch (...) {
    answer_failure("unexpected error");
  }
}

// Task commands that change files and have not ended yet.
std::mutex file_tasks_mutex;
std::condition_variable file_tasks_done;
int file_tasks_running = 0;

void file_task_started() {
  std::lock_guard lock(file_tasks_mutex);
  ++file_tasks_running;
}

void file_task_ended() {
  std::lock_guard lock(file_tasks_mutex);
  if (--file_tasks_running == 0) file_tasks_done.notify_all();
}

}  // namespace

void wait_for_file_tasks() {
  std::unique_lock lock(file_tasks_mutex);
  file_tasks_done.wait(lock, [] { return file_tasks_running == 0; });
}

bool dispatch_command(CommandCall call) {
  for (const auto& entry : command_table()) {
    if (entry.name != call.name) continue;
    if (entry.mode == CommandMode::Synchronous) {
      run_answered(entry, call);
    } else {
      // Counted from the moment it is posted, so a task still queued is waited for too.
      if (entry.changes_files()) file_task_started();
      WorkerPool::shared().post([&entry, call = std::move(call)]() mutable {
        run_answered(entry, call);
        if (entry.changes_files()) file_task_ended();
      });
    }
    return true;
  }
  return false;
}

const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& entry : command_table()) out.emplace_back(entry.name);
    return out;
  }();
  return names;
}

}  // namespace kestrova
