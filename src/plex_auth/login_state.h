#pragma once
// The sign-in state: one process-wide record behind one lock. It exists from the first sign-in
// (or sign-out) on and is never emptied again; every new sign-in replaces it whole, with a fresh
// client identifier. The media-server client sends that identifier while a state exists.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

enum class AuthStatus { Pending, Authorized, Error, Expired, Idle };

// "pending", "authorized", "error", "expired", "idle": the form the page reads.
std::string_view auth_status_text(AuthStatus status);
// "Pending", "Authorized", …: the form of the progress lines.
std::string_view auth_status_label(AuthStatus status);

struct LoginState {
  std::string client_id;  // a version-4 UUID, fresh for every new sign-in
  std::string code;       // the PIN's code; empty in a state made by a sign-out
  std::optional<std::string> token;
  std::chrono::steady_clock::time_point created_at;
  std::int64_t pin_id = 0;
  std::int64_t expires_in = 0;  // seconds
  AuthStatus status = AuthStatus::Idle;
};

// The slot for the one LoginState, with its lock. Holders keep the lock only while they copy or
// replace fields, never across a request, a wait or the opening of the browser.
class LoginStateSlot {
 public:
  // What a holder sees under the lock. `damaged` is set when an earlier holder failed part-way
  // (the record may be half-written); the holder decides what that means and may clear it by
  // writing a whole new record.
  struct Held {
    std::optional<LoginState>& state;
    bool& damaged;
  };

  // Runs `work(Held&)` under the lock and returns what it returns. An exception from `work`
  // marks the slot damaged and goes on to the caller.
  template <class Work>
  decltype(auto) with_lock(Work&& work) {
    std::lock_guard lock(mutex_);
    Held held{state_, damaged_};
    try {
      return std::forward<Work>(work)(held);
    } catch (...) {
      damaged_ = true;
      throw;
    }
  }

  // A copy of the current record's client identifier; none while no state exists.
  std::optional<std::string> client_id();

 private:
  std::mutex mutex_;
  std::optional<LoginState> state_;
  bool damaged_ = false;
};

// The process-wide slot, made on first use (safely against concurrent first uses) and never
// destroyed, so a poller still running while the process ends never meets a dead lock.
LoginStateSlot& login_state_slot();

// The client identifier media-server requests carry while a sign-in state exists.
std::optional<std::string> sign_in_client_id();

// A new state as a sign-out makes it when none exists: a fresh client identifier, no PIN,
// status idle.
LoginState signed_out_state(std::chrono::steady_clock::time_point now);

}  // namespace kestrova
