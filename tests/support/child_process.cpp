/*
 * Runs test work in a forked child and brings its result back as text. run_in_child forks, lets
 * the child run the body and write its report into a pipe, then reads to end of file, waits for
 * the child and checks its exit. run_with_small_file_system works only as root. Inside the child
 * it enters a mount namespace of its own, makes mounts private, mounts a size-limited tmpfs over
 * the folder, runs the body and detaches the mount.
 */
#include "support/child_process.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace kestrova::testing {

std::string run_in_child(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  // Flushing stdio before the fork keeps buffered output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      // An exception from the body becomes report text, so the child still reaches _exit(0), and
      // the parent sees it as an answer and not as a failed status.
      report = std::string("exception: ") + e.what();
    }
    // The write loop handles partial writes and stops at the first error or zero-length write.
    for (std::size_t done = 0; done < report.size();) {
      ssize_t n = ::write(pipe_fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no gtest or static teardown of the parent's copy
  }
  ::close(pipe_fds[1]);
  // The parent closed its copy of the write end first, so the read loop gets end of file once the
  // child exits.
  std::string report;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Any exit other than a normal one with status 0 replaces the report with the raw wait status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended with status " + std::to_string(status);
  return report;
}

std::optional<std::string> run_with_small_file_system(const std::filesystem::path& folder, std::size_t bytes,
                                                      const std::function<std::string()>& body) {
  if (::geteuid() != 0) return std::nullopt;
  return run_in_child([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return "unshare failed";
    // Nothing mounted here reaches the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "making mounts private failed";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    // nosuid and nodev limit what the tmpfs allows, and "size=" caps its capacity at `bytes`, so
    // writes past that point fail as they would on a full disk.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      return "mounting tmpfs failed";
    }
    std::string report = body();
    ::umount2(folder.c_str(), MNT_DETACH);
    return report;
  });
}

}  // namespace kestrova::testing
