/*
 * Gives the sign-in statuses their two text forms, and holds the process-wide slot for the sign-in
 * record and the record a sign-out makes.
 */
#include "plex_auth/login_state.h"

#include "platform/random_bytes.h"

namespace kestrova {

std::string_view auth_status_text(AuthStatus status) {
  switch (status) {
    case AuthStatus::Pending: return "pending";
    case AuthStatus::Authorized: return "authorized";
    case AuthStatus::Error: return "error";
    case AuthStatus::Expired: return "expired";
    case AuthStatus::Idle: return "idle";
  }
  // Reached only for a value outside the five enumerators, which reads as idle.
  return "idle";
}

std::string_view auth_status_label(AuthStatus status) {
  switch (status) {
    case AuthStatus::Pending: return "Pending";
    case AuthStatus::Authorized: return "Authorized";
    case AuthStatus::Error: return "Error";
    case AuthStatus::Expired: return "Expired";
    case AuthStatus::Idle: return "Idle";
  }
  return "Idle";
}

// Reads under the same lock as `with_lock`, so it never sees a record part-way through
// replacement; the damaged flag is not looked at.
std::optional<std::string> LoginStateSlot::client_id() {
  std::lock_guard lock(mutex_);
  if (!state_) return std::nullopt;
  return state_->client_id;
}

LoginStateSlot& login_state_slot() {
  // Allocated once and never freed; a function-local static is initialised only once even under
  // concurrent first calls.
  static LoginStateSlot* const slot = new LoginStateSlot();
  return *slot;
}

std::optional<std::string> sign_in_client_id() { return login_state_slot().client_id(); }

LoginState signed_out_state(std::chrono::steady_clock::time_point now) {
  LoginState state;
  // The code stays empty and pin_id 0, so no running poller's PIN matches this state.
  state.client_id = platform::random_uuid_v4();
  state.created_at = now;
  state.status = AuthStatus::Idle;
  return state;
}

}  // namespace kestrova
