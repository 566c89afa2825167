#pragma once
// The computer's own name, as it introduces itself to servers.
#include <string>

#include "core/result.h"

namespace kestrova {

// The computer's host name. Fails with the system's text when it cannot be read, and when the
// name is empty or not valid UTF-8 (a header value must not carry broken text).
Result<std::string> computer_host_name();

}  // namespace kestrova
