/*
 * Re-runs the current executable through /proc/self/exe with the given arguments, then reaps every
 * remaining child so no process of that run outlives the call.
 */
#include "support/run_self.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kestrova::testing {

int run_self(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Flushed before the fork so buffered output is not written twice.
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    execv("/proc/self/exe", argv.data());
    // Reached only if exec failed.
    std::_Exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) return -1;
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kestrova::testing
