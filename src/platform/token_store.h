#pragma once
// The credential store that keeps the access token across restarts: one secret of the current
// user. Every call goes to the store; nothing is cached.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kestrova::platform {

inline constexpr std::string_view kTokenStoreService = "kestrova";
inline constexpr std::string_view kTokenStoreUser = "plex-token";

// Failure texts begin with one of these: the store cannot be reached at all (no session bus, no
// Secret Service), or it answered with a failure.
inline constexpr std::string_view kStoreUnreachablePrefix = "Couldn't access platform secure storage: ";
inline constexpr std::string_view kStoreFailurePrefix = "Platform secure storage failure: ";

class TokenStore {
 public:
  virtual ~TokenStore() = default;
  // The stored secret's bytes as stored (they need not be UTF-8); none when nothing is stored.
  virtual Result<std::optional<std::string>> read() = 0;
  // Stores the secret, replacing any earlier one.
  virtual Result<void> write(std::string_view secret) = 0;
  // Removes the secret; nothing stored is no failure.
  virtual Result<void> erase() = 0;
};

// The Secret Service (libsecret) on the session bus: the default collection, attributes service
// "kestrova" and user "plex-token".
std::shared_ptr<TokenStore> make_secret_service_token_store();

}  // namespace kestrova::platform
