/*
 * Checks the sign-in state: the two text forms of each AuthStatus, the LoginStateSlot that guards
 * an optional LoginState and a damaged flag behind with_lock, the single creation of the
 * process-wide slot under concurrent first use, and the account service settings that tests
 * replace and reset.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "core/uuid.h"
#include "plex_auth/account_service.h"
#include "plex_auth/login_state.h"

using namespace kestrova;

TEST(LoginState, StatusTextsInBothForms) {
  const std::pair<AuthStatus, std::pair<std::string_view, std::string_view>> cases[] = {
      {AuthStatus::Pending, {"pending", "Pending"}}, {AuthStatus::Authorized, {"authorized", "Authorized"}},
      {AuthStatus::Error, {"error", "Error"}},       {AuthStatus::Expired, {"expired", "Expired"}},
      {AuthStatus::Idle, {"idle", "Idle"}},
  };
  for (const auto& [status, texts] : cases) {
    EXPECT_EQ(auth_status_text(status), texts.first);
    EXPECT_EQ(auth_status_label(status), texts.second);
  }
}

// client_id copies the state's identifier and gives nullopt while no state is stored.
TEST(LoginState, ClientIdIsCopiedOnlyWhileAStateExists) {
  LoginStateSlot slot;
  EXPECT_EQ(slot.client_id(), std::nullopt);
  auto made = slot.with_lock([](LoginStateSlot::Held& held) {
    // signed_out_state gives an Idle state with a fresh version 4 identifier, zero pin fields and
    // no token.
    held.state = signed_out_state(std::chrono::steady_clock::now());
    return held.state->client_id;
  });
  EXPECT_TRUE(is_uuid_v4_text(made)) << made;
  EXPECT_EQ(slot.client_id(), made);
  slot.with_lock([](LoginStateSlot::Held& held) {
    EXPECT_EQ(held.state->status, AuthStatus::Idle);
    EXPECT_EQ(held.state->pin_id, 0);
    EXPECT_EQ(held.state->expires_in, 0);
    EXPECT_TRUE(held.state->code.empty());
    EXPECT_FALSE(held.state->token);
  });
}

// The exception passes out of with_lock and leaves damaged set, because the state may have been
// half-written.
TEST(LoginState, AFailureUnderTheLockMarksTheSlotDamaged) {
  LoginStateSlot slot;
  EXPECT_THROW(slot.with_lock([](LoginStateSlot::Held& held) -> int {
    held.state = LoginState{};
    throw std::runtime_error("half-written");
  }),
               std::runtime_error);
  EXPECT_TRUE(slot.with_lock([](LoginStateSlot::Held& held) { return held.damaged; }));
}

// Eight threads reach for the slot at once, and the jthreads join at the end of the block before
// the addresses are compared.
TEST(LoginState, TheProcessWideSlotIsMadeOnceUnderConcurrentFirstUse) {
  std::vector<LoginStateSlot*> seen(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &login_state_slot(); });
  }
  for (auto* s : seen) EXPECT_EQ(s, seen.front());
}

// Defaults use https and no CA file, set replaces them wholesale, and reset restores the default
// address.
TEST(AccountService, DefaultsAreHttpsAndTestsCanReplaceThem) {
  reset_account_service_settings();
  auto settings = account_service_settings();
  EXPECT_TRUE(settings.service_address.starts_with("https://"));
  EXPECT_TRUE(settings.sign_in_page_address.starts_with("https://"));
  EXPECT_FALSE(settings.ca_file);
  set_account_service_settings({"http://127.0.0.1:1", "https://127.0.0.1:2", std::nullopt});
  EXPECT_EQ(account_service_settings().service_address, "http://127.0.0.1:1");
  reset_account_service_settings();
  EXPECT_EQ(account_service_settings().service_address, kDefaultAccountServiceAddress);
}
