// The folders of the XDG base-directory rules: each comes from its XDG_* variable, else from a
// folder under HOME. A variable that is unset, empty or not an absolute path gives no folder
// (relative values are invalid under those rules), and so does such a HOME.
#include <cstdlib>
#include <string_view>

#include "core/app_identity.h"
#include "core/path_text.h"
#include "platform/folders.h"

namespace kestrova {
namespace {

std::string absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

Result<std::string> xdg_folder(const char* variable, std::string_view under_home) {
  if (std::string folder = absolute_variable(variable); !folder.empty()) return folder;
  std::string home = absolute_variable("HOME");
  if (home.empty()) return fail(kUnknownPathText);
  return join_path_piece(home, under_home);
}

}  // namespace

Result<std::string> roaming_data_folder() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

Result<std::string> configuration_folder() {
  auto base = xdg_folder("XDG_CONFIG_HOME", ".config");
  if (!base) return base;
  return join_path_piece(*base, kAppIdentifier);
}

Result<std::string> local_data_folder() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

std::string logs_directory() {
  // The application's own folder, so that undo, which reads the newest rollback log of this
  // folder, never meets another program's files.
  auto roaming = roaming_data_folder();
  std::string base = roaming ? join_path_piece(*roaming, kAppIdentifier) : std::string("~/.kestrova");
  return join_path_piece(base, "logs");
}

}  // namespace kestrova
