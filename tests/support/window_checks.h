#pragma once
// What the programs that drive the real window share: the running tally of checks with one line
// printed per check, steps that run one after another, and a page script's answer as JSON.
#include <cstdio>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace kestrova::testing {

inline int passed = 0;
inline int failed = 0;

// Counts the check and prints "ok  what" or "FAIL what: detail" at once.
inline void check(bool ok, const std::string& what, const std::string& detail = {}) {
  (ok ? passed : failed)++;
  std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  std::fflush(stdout);
}

// Runs the steps one after another; each calls `next` when it is done.
class Steps {
 public:
  using Step = std::function<void(std::function<void()> next)>;
  void add(Step step) { steps_.push_back(std::move(step)); }
  void start() { run(0); }

 private:
  void run(std::size_t i) {
    if (i < steps_.size()) steps_[i]([this, i] { run(i + 1); });
  }
  std::vector<Step> steps_;
};

// A page script's answer as JSON; a script that failed gives {"script_error": its text}.
inline nlohmann::json parsed(const Result<std::string>& result) {
  if (!result) return nlohmann::json{{"script_error", result.error()}};
  return nlohmann::json::parse(*result, nullptr, false);
}

}  // namespace kestrova::testing
