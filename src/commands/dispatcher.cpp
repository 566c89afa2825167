#include "commands/dispatcher.h"

#include <atomic>
#include <exception>
#include <memory>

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

}  // namespace

bool dispatch_command(CommandCall call) {
  for (const auto& entry : command_table()) {
    if (entry.name != call.name) continue;
    if (entry.mode == CommandMode::Synchronous) {
      run_answered(entry, call);
    } else {
      WorkerPool::shared().post([&entry, call = std::move(call)]() mutable { run_answered(entry, call); });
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
