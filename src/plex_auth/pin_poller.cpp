/*
 * Polls the account service for one PIN on the shared worker pool and records the result in the
 * sign-in state. `start_pin_poller` registers the PIN in a set read by `pin_poller_running` and
 * posts `run_poller`. `run_poller` calls `poll_pin_once` until an outcome or the deadline. Then,
 * under the sign-in lock, it removes the PIN from that set and writes the outcome only if the
 * state still belongs to that PIN. The set is touched only under that lock.
 */
#include "plex_auth/pin_poller.h"

#include <set>

#include "core/console.h"
#include "core/http_client.h"
#include "core/json_text.h"
#include "core/secret_text.h"
#include "core/worker_pool.h"
#include "plex_auth/sign_in.h"

namespace kestrova {
namespace {

// The PINs whose pollers are running; touched only under the sign-in state's lock. Never
// destroyed, like the state itself.
std::multiset<std::int64_t>& running_pins() {
  // A multiset, so two pollers for the same PIN are counted twice and each removes only its own
  // entry.
  static auto* const pins = new std::multiset<std::int64_t>();
  return *pins;
}

std::optional<std::string> token_member(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  // "authToken" wins when both are strings; a non-string value of either is skipped.
  for (const char* key : {"authToken", "auth_token"}) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

void run_poller(const std::string& client_id, std::int64_t pin_id, const std::string& code) {
  const auto service = account_service_settings();
  auto clock = sign_in_clock();
  // The PIN id as text and the code are hidden from the failure texts poll_pin_once makes.
  const std::vector<std::string> secrets = {std::to_string(pin_id), code};

  print_stdout_line("Starting background poller for PIN...");
  const auto deadline = clock->now() + kPollDeadline;
  AuthStatus outcome = AuthStatus::Pending;
  std::optional<std::string> token;
  std::uint32_t attempts = 0;

  while (clock->now() < deadline && outcome == AuthStatus::Pending) {
    // The wait comes before each attempt, so the first request goes out one interval after the
    // start.
    clock->sleep_for(kPollInterval);
    ++attempts;
    print_stdout_line("Polling attempt " + std::to_string(attempts) + " for PIN...");
    auto result = poll_pin_once(service, client_id, pin_id, secrets);
    if (!result) {
      print_stdout_line("Poll error " + std::to_string(attempts) + ": " + result.error());
      // An error adds two seconds to the usual wait and does not end the polling; only the
      // deadline does.
      clock->sleep_for(kPollErrorWait);
      continue;
    }
    print_stdout_line("Poll response " + std::to_string(attempts) + ": expired=" + (result->expired ? "true" : "false") +
                      ", has_token=" + (result->token ? "true" : "false"));
    // An answer with neither expiry nor token leaves the outcome pending, and the loop goes on.
    if (result->expired) {
      outcome = AuthStatus::Expired;
    } else if (result->token) {
      remember_secret(*result->token);
      token = std::move(result->token);
      outcome = AuthStatus::Authorized;
    }
  }
  // Reaching the deadline without an outcome is reported as expired.
  if (outcome == AuthStatus::Pending) outcome = AuthStatus::Expired;

  login_state_slot().with_lock([&](LoginStateSlot::Held& held) {
    // Erasing the found iterator drops one entry, where erase(pin_id) would drop every entry for
    // that PIN; it is removed even when the outcome is not written below.
    if (auto it = running_pins().find(pin_id); it != running_pins().end()) running_pins().erase(it);
    // Only the sign-in this poller belongs to, and only while it waits: a sign-out or a newer
    // sign-in in between is never undone.
    if (held.damaged || !held.state || held.state->pin_id != pin_id || held.state->client_id != client_id ||
        held.state->status != AuthStatus::Pending) {
      return;
    }
    held.state->status = outcome;
    // Every outcome but Authorized clears any token.
    held.state->token = outcome == AuthStatus::Authorized ? std::move(token) : std::nullopt;
    print_stdout_line("Updated login state: status=" + std::string(auth_status_label(outcome)) +
                      ", has_token=" + (held.state->token ? "true" : "false") +
                      ", poll_count=" + std::to_string(attempts));
  });
}

}  // namespace

Result<PinPollResult> poll_pin_once(const AccountServiceSettings& service, std::string_view client_id,
                                    std::int64_t pin_id, const std::vector<std::string>& secrets) {
  http::Request request;
  request.method = http::Method::Get;
  request.url = service.service_address + "/api/v2/pins/" + std::to_string(pin_id);
  apply_sign_in_headers(request.headers, client_id);
  request.timeout = kAccountRequestTimeout;
  if (service.ca_file) request.ca_file = *service.ca_file;
  request.secrets = secrets;
  auto response = http::perform(request);
  if (!response) return fail("poll pin error: " + response.error().text);
  // A 404 means the service no longer knows the PIN, so it counts as expired and not as an error.
  if (response->status == 404) return PinPollResult{true, std::nullopt};
  if (response->status < 200 || response->status > 299) {
    // The body is turned into UTF-8 with invalid sequences replaced, and the whole text has the
    // secrets removed.
    return fail(http::redact_request_text(
        "poll pin http " + http::status_text(response->status) + ": " + to_utf8_lossy(response->body), secrets));
  }
  auto value = parse_json_document(response->body);
  if (!value) return fail("poll pin parse error: " + value.error());
  return PinPollResult{false, token_member(*value)};
}

void start_pin_poller(LoginStateSlot::Held&, std::string client_id, std::int64_t pin_id, std::string code) {
  // Inserted under the caller's lock before the task is posted, so pin_poller_running sees it even
  // before the task starts.
  running_pins().insert(pin_id);
  WorkerPool::shared().post([client_id = std::move(client_id), pin_id, code = std::move(code)] {
    try {
      run_poller(client_id, pin_id, code);
    } catch (...) {
      // The slot is marked damaged by the failed holder, if any; the poller no longer runs.
      login_state_slot().with_lock([&](LoginStateSlot::Held&) {
        if (auto it = running_pins().find(pin_id); it != running_pins().end()) running_pins().erase(it);
      });
      throw;
    }
  });
}

bool pin_poller_running(const LoginStateSlot::Held&, std::int64_t pin_id) { return running_pins().contains(pin_id); }

// Counts entries, so two pollers of one PIN count as two.
std::size_t pin_pollers_running(const LoginStateSlot::Held&) { return running_pins().size(); }

}  // namespace kestrova
