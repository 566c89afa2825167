#pragma once
// The user's folders where the application keeps its state. No folder is cached (each call looks
// it up again) and looking a folder up never creates it.
#include <string>

#include "core/result.h"

namespace kestrova {

inline constexpr const char* kUnknownPathText = "unknown path";

// The user's roaming application-data folder. Fails with "unknown path" when it cannot be found.
Result<std::string> roaming_data_folder();

// The application's configuration folder (it holds "settings.json" and the show-mapping caches).
// Fails with "unknown path" when it cannot be found.
Result<std::string> configuration_folder();

// The user's local application-data folder (the poster cache lives under it). Fails with
// "unknown path" when it cannot be found.
Result<std::string> local_data_folder();

// The logs folder: error log, rollback logs and exports. When the roaming folder cannot be found,
// the relative folder "~/.kestrova/logs" (the tilde is an ordinary character, so it lies under the
// working directory). Never fails.
std::string logs_directory();

}  // namespace kestrova
