/*
 * Moves the test program into fresh network and host-name namespaces, falling back to a user
 * namespace when plain unshare is refused, then prepares lo with the ip tool that run_ip starts
 * directly by path. LoopbackAddress adds an address to lo when built and deletes it when
 * destroyed, but only if the add succeeded.
 */
#include "netns/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace kestrova::testing {
namespace {

// The stream state is read after close, so a failed write and a failed flush on close both give
// false.
bool write_proc_file(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// Only these fixed paths are tried; PATH is not searched.
const char* find_ip_tool() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return nullptr;
}

}  // namespace

bool run_ip(const std::vector<std::string>& arguments) {
  const char* tool = find_ip_tool();
  if (tool == nullptr) return false;
  std::vector<std::string> words{"ip"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // argv[0] is "ip" and no shell is involved, so arguments reach the tool unchanged, spaces
  // included.
  if (posix_spawn(&pid, tool, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Retried while a signal interrupts the wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string enter_private_network() {
  if (unshare(CLONE_NEWNET | CLONE_NEWUTS) != 0) {
    // Not root: a user namespace of our own gives the rights inside the new namespaces only.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWUTS) != 0) {
      return std::string("cannot create a network namespace: ") + std::strerror(errno);
    }
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so this write comes
    // first; each map sends id 0 inside to the caller's own id outside, a range of one.
    write_proc_file("/proc/self/setgroups", "deny");
    if (!write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map the user into the new user namespace";
    }
  }
  if (find_ip_tool() == nullptr) return "the ip tool (iproute2) is not installed";
  if (network_links() != std::vector<std::string>{"lo"}) return "the new namespace has links other than lo";
  if (!run_ip({"link", "set", "lo", "up"}) || !run_ip({"link", "set", "lo", "multicast", "on"}) ||
      !run_ip({"route", "add", "239.0.0.0/8", "dev", "lo"})) {
    return "cannot set up lo in the new namespace";
  }
  return {};
}

std::vector<std::string> network_links() {
  std::vector<std::string> names;
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) return names;
  for (const struct if_nameindex* it = list; it->if_index != 0 && it->if_name != nullptr; ++it) names.emplace_back(it->if_name);
  if_freenameindex(list);
  return names;
}

LoopbackAddress::LoopbackAddress(std::string address_with_prefix) : address_(std::move(address_with_prefix)) {
  added_ = run_ip({"address", "add", address_, "dev", "lo"});
}

LoopbackAddress::~LoopbackAddress() {
  if (added_) run_ip({"address", "del", address_, "dev", "lo"});
}

}  // namespace kestrova::testing
