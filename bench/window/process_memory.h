#pragma once
// The memory of a window as the machine pays for it: the proportional set size (PSS) of a process
// and of every process below it (WebKit's web and network processes are children of the window's
// process), read from /proc/<pid>/smaps_rollup. Linux only, like the rest of the window's measures.
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova::bench {

struct ProcessMemory {
  pid_t pid = 0;
  std::string name;
  long pss_kb = 0;
};

// The parent of each process now running.
inline std::map<pid_t, pid_t> parents_of_all() {
  std::map<pid_t, pid_t> parents;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces and parentheses: the fields follow the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent) parents[static_cast<pid_t>(std::stol(name))] = parent;
  }
  return parents;
}

inline ProcessMemory memory_of(pid_t pid) {
  ProcessMemory memory{pid, "", 0};
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, memory.name);
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) {
      memory.pss_kb = std::stol(line.substr(4));
      break;
    }
  }
  return memory;
}

// `root` and every process below it, each with its PSS.
inline std::vector<ProcessMemory> tree_memory(pid_t root) {
  const auto parents = parents_of_all();
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (tree.contains(parent) && tree.insert(pid).second) grew = true;
    }
  }
  std::vector<ProcessMemory> memories;
  for (pid_t pid : tree) memories.push_back(memory_of(pid));
  return memories;
}

inline long total_pss_kb(const std::vector<ProcessMemory>& memories) {
  long total = 0;
  for (const auto& m : memories) total += m.pss_kb;
  return total;
}

// "kestrova 120.3 MB, WebKitWebProcess 200.1 MB, …"
inline std::string describe(const std::vector<ProcessMemory>& memories) {
  std::string text;
  for (const auto& m : memories) {
    char line[160];
    std::snprintf(line, sizeof line, "%s%s %.1f MB", text.empty() ? "" : ", ", m.name.c_str(), m.pss_kb / 1024.0);
    text += line;
  }
  return text;
}

}  // namespace kestrova::bench
