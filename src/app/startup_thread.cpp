/*
 * Runs one piece of work on a separate thread with a fixed stack size, waits for it, and carries
 * any exception back as text. Job lives on the caller's stack; joining before returning keeps the
 * pointer handed to the thread valid.
 */
#include "app/startup_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace kestrova::app {
namespace {

struct Job {
  const std::function<void()>* work;
  std::optional<std::string> failure;
};

// Every exception is caught here, because one escaping a thread function would end the process.
void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), "create-context");
  try {
    (*job->work)();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

Result<void, KindedError<StartupFailure>> run_on_startup_thread(const std::function<void()>& work) {
  using Failure = KindedError<StartupFailure>;
  Job job{&work, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // If the stack size is refused, the thread is never created and that error code is what gets
  // reported.
  int rc = pthread_attr_setstacksize(&attr, kStartupStackBytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return std::unexpected(
        Failure{StartupFailure::NoThread, std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc)});
  }
  pthread_join(thread, nullptr);
  if (job.failure) return std::unexpected(Failure{StartupFailure::JobFailed, *job.failure});
  return {};
}

}  // namespace kestrova::app
