#pragma once
// The token commands: keep one access token across restarts in the platform's credential store.
// They print nothing and leave the sign-in state alone.
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/token_store.h"

namespace kestrova {

// The store may hold at most this many UTF-16 code units (2,560 bytes as UTF-16).
inline constexpr std::size_t kMaxTokenUtf16Units = 1280;
inline constexpr const char* kTokenTooLongText = "Attribute 'password' is longer than platform limit of 2560 chars";
inline constexpr const char* kTokenNotUtf8Text = "Password cannot be UTF-8 encoded";

// The stored token as text, or null when nothing is stored.
Result<nlohmann::json> secure_get_token();
// Stores the token, replacing any earlier one; a token over the limit is refused and nothing
// is written.
Result<void> secure_save_token(std::string_view token);
// Removes the stored token; nothing stored is success.
Result<void> secure_clear_token();

// The store the commands use: the Secret Service unless another was put in place (tests).
std::shared_ptr<platform::TokenStore> command_token_store();
void set_command_token_store(std::shared_ptr<platform::TokenStore> store);

}  // namespace kestrova
