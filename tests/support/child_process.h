#pragma once
// Faults that must not touch the test process itself (a file-size limit, a small file system
// mounted over a folder) are made in a forked child, which runs one piece of work and reports
// back in text.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kestrova::testing {

// Runs `body` in a forked child and answers the text it returned, or "child ended with status N"
// when it did not return normally. The child has no threads of the parent, so no dispatcher:
// `body` calls the work itself.
std::string run_in_child(const std::function<std::string()>& body);

// The same, with a tmpfs of `bytes` bytes mounted at `folder` (made when missing) in a mount
// namespace of the child's own: a real full file system that no one else sees, unmounted when
// `body` returns. None when this process is not root (the test then skips).
std::optional<std::string> run_with_small_file_system(const std::filesystem::path& folder, std::size_t bytes,
                                                      const std::function<std::string()>& body);

}  // namespace kestrova::testing
