#pragma once
// The start-up thread: builds the application context with a stack of exactly 8 MiB, whatever
// the main thread's stack or the environment says, and is waited for.
#include <cstddef>
#include <functional>

#include "core/result.h"

namespace kestrova::app {

inline constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

enum class StartupFailure { NoThread, JobFailed };

// Runs `job` on a thread of its own with that stack and waits for it. Fails (NoThread) with
// "unable to create thread with 8MiB stack: <system text>" when the thread cannot be made, or
// (JobFailed) with the job's exception text when it throws.
Result<void, KindedError<StartupFailure>> run_on_startup_thread(const std::function<void()>& job);

}  // namespace kestrova::app
