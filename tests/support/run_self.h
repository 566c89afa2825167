#pragma once
// Runs this test program again as a fresh process: a window test that needs a second start of
// the application (local storage written in one run and read in the next) starts itself.
#include <string>
#include <vector>

namespace kestrova::testing {

// Starts this program again with `args`, waits for it, and then for every process it left
// behind (the caller has made itself their subreaper), so the next run meets no helper of the
// last one. Returns the exit status, or -1 when it did not exit normally.
int run_self(const std::vector<std::string>& args);

}  // namespace kestrova::testing
