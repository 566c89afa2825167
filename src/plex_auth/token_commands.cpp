/*
 * Keep the access token in a single shared token store, created lazily and replaceable by tests.
 * Each command fetches the current store under the mutex, then calls it outside the lock.
 */
#include "plex_auth/token_commands.h"

#include <mutex>
#include <string>

#include "core/json_text.h"
#include "core/secret_text.h"

namespace kestrova {
namespace {

struct StoreChoice {
  std::mutex mutex;
  std::shared_ptr<platform::TokenStore> store;
};

StoreChoice& choice() {
  static StoreChoice* const c = new StoreChoice();
  return *c;
}

}  // namespace

// Creates the Secret Service store on first use. After `set_command_token_store(nullptr)`, the
// next call creates a fresh one.
std::shared_ptr<platform::TokenStore> command_token_store() {
  std::lock_guard lock(choice().mutex);
  if (!choice().store) choice().store = platform::make_secret_service_token_store();
  return choice().store;
}

void set_command_token_store(std::shared_ptr<platform::TokenStore> store) {
  std::lock_guard lock(choice().mutex);
  choice().store = std::move(store);
}

// Store errors pass through, nothing stored gives JSON null, and stored text must be valid UTF-8
// before it is registered as a secret and returned.
Result<nlohmann::json> secure_get_token() {
  auto stored = command_token_store()->read();
  if (!stored) return fail(stored.error());
  if (!*stored) return nlohmann::json(nullptr);
  if (!is_valid_utf8(**stored)) return fail(kTokenNotUtf8Text);
  remember_secret(**stored);
  return nlohmann::json(std::move(**stored));
}

Result<void> secure_save_token(std::string_view token) {
  // Length is counted in UTF-16 units: 1,280 ASCII characters pass, while 641 four-byte characters
  // (1,282 units) are refused.
  if (utf16_length(token) > kMaxTokenUtf16Units) return fail(kTokenTooLongText);
  return command_token_store()->write(token);
}

Result<void> secure_clear_token() { return command_token_store()->erase(); }

}  // namespace kestrova
