#include "commands/dispatcher.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "commands/command_table.h"
#include "core/worker_pool.h"

namespace kestrova {
namespace {

// Runs one command so that its call is answered exactly once, even when the work throws.
void run_answered(const CommandEntry& entry, CommandCall& call) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  AnswerSink sink = std::move(call.answer);
  call.answer = [answered, sink](CommandAnswer a) {
    if (!answered->exchange(true) && sink) sink(std::move(a));
  };
  auto answer_failure = [&](const char* what) {
    if (!answered->exchange(true) && sink) sink(CommandAnswer{false, std::string(entry.name) + " failed: " + what});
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
