#pragma once
// Progress lines on standard output: one whole line per call, never torn by another thread.
#include <string_view>

namespace kestrova {

void print_stdout_line(std::string_view line);

}  // namespace kestrova
