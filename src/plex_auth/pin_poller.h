#pragma once
// The PIN poller: one background task per PIN, asking the account service about the PIN about
// once a second until the PIN carries an access token, the service no longer knows it, or 300
// seconds have passed; then it writes the outcome into the sign-in state in one step, if that
// state still holds its PIN and is still pending.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "plex_auth/account_service.h"
#include "plex_auth/login_state.h"

namespace kestrova {

inline constexpr std::chrono::seconds kPollDeadline{300};
inline constexpr std::chrono::seconds kPollInterval{1};
inline constexpr std::chrono::seconds kPollErrorWait{2};

struct PinPollResult {
  bool expired = false;
  std::optional<std::string> token;
};

// One attempt: a GET of the PIN. 404 is expired; another status outside 200-299 fails with
// "poll pin http <status>: <body>"; a body that is not JSON fails with "poll pin parse error: …";
// the token is "authToken", else "auth_token", when it is a JSON string. Failure texts show none
// of `secrets`.
Result<PinPollResult> poll_pin_once(const AccountServiceSettings& service, std::string_view client_id,
                                    std::int64_t pin_id, const std::vector<std::string>& secrets);

// Starts the poller for the PIN as a detached task; `code` is only kept out of the texts it
// prints. Call while holding the sign-in state's lock (`held`): the poller counts as running from
// this moment, so a second `plex_login` sees it at once.
void start_pin_poller(LoginStateSlot::Held& held, std::string client_id, std::int64_t pin_id, std::string code);

// Whether a poller for this PIN is running; call while holding the sign-in state's lock.
bool pin_poller_running(const LoginStateSlot::Held& held, std::int64_t pin_id);
std::size_t pin_pollers_running(const LoginStateSlot::Held& held);

}  // namespace kestrova
