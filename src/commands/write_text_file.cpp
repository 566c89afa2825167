/*
 * Opens the path for writing (created with mode 0666 before the umask, or truncated to nothing),
 * writes the text with write_all and closes it, after check_no_nul has passed the path.
 */
#include "commands/write_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/safe_files.h"
#include "core/system_error.h"

namespace kestrova {

Result<void> write_text_file(std::string_view path, std::string_view contents) {
  if (auto r = check_no_nul(path); !r) return r;
  const std::string p(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(last_system_error_text());
  // The descriptor is closed on either outcome, and write_all's result is returned as it is.
  auto written = write_all(fd, contents);
  ::close(fd);
  return written;
}

}  // namespace kestrova
