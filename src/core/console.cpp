#include "core/console.h"

#include <cstdio>
#include <string>

namespace kestrova {

void print_stdout_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  // One write under stdio's own lock keeps the line whole; flushed so that it shows at once.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace kestrova
