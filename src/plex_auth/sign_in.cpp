/*
 * Starts and tracks a PIN sign-in against the account service. `plex_login` first checks the
 * shared login-state slot for a pending sign-in it can hand back. Otherwise it creates a PIN under
 * a fresh random client id, stores a pending `LoginState`, and tries to open the sign-in page. A
 * third locked step then either starts the PIN poller or gives the PIN up. `plex_login_status` and
 * `plex_logout` read and change the same slot, always under its lock, and the process-wide sign-in
 * clock is a replaceable shared pointer guarded by its own mutex.
 */
#include "plex_auth/sign_in.h"

#include <mutex>

#include "core/console.h"
#include "core/json_text.h"
#include "core/secret_text.h"
#include "core/url_text.h"
#include "platform/random_bytes.h"
#include "platform/os_name.h"
#include "plex_auth/account_service.h"
#include "plex_auth/pin_poller.h"

namespace kestrova {
namespace {

// The clock every sign-in step reads; it starts as the system steady clock, and `mutex` guards
// each swap or read of the pointer.
struct ClockChoice {
  std::mutex mutex;
  std::shared_ptr<SteadyClock> clock = system_steady_clock();
};

// Built on first call (function-local static initialisation is thread-safe) and deliberately
// leaked, so it is still valid during static destruction.
ClockChoice& clock_choice() {
  static ClockChoice* const c = new ClockChoice();  // never destroyed: pollers may outlive main
  return *c;
}

// The status is always the Pending text, so a reused sign-in and a new one answer alike; note that
// `sign_in_page_url` takes the client id before the code.
PinLoginStart login_start(std::string code, std::string client_id, std::string_view page_address) {
  std::string url = sign_in_page_url(page_address, client_id, code);
  return PinLoginStart{std::string(auth_status_text(AuthStatus::Pending)), std::move(code), std::move(client_id),
                       std::move(url)};
}

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// A pending sign-in is handed back only while its poller is alive and its PIN has not expired;
// otherwise nothing would ever settle it, and the page would wait for nothing.
bool reusable(const LoginStateSlot::Held& held, std::chrono::steady_clock::time_point now) {
  if (held.damaged || !held.state || held.state->status != AuthStatus::Pending) return false;
  if (!pin_poller_running(held, held.state->pin_id)) return false;
  // With `created_at` at t and `expires_in` 120, the state is reusable until just before t+120s;
  // at exactly t+120 it is not.
  return now < held.state->created_at + std::chrono::seconds(held.state->expires_in);
}

// Transport failures, non-2xx replies and bodies that do not read as a PinCreateResp each fail
// with their own prefix. The body is decoded lossily only for the error text, while parsing uses
// the raw bytes.
Result<PinCreateResp> create_pin(const AccountServiceSettings& service, const std::string& client_id) {
  http::Request request;
  request.method = http::Method::Post;
  request.url = service.service_address + "/api/v2/pins?strong=true";
  apply_sign_in_headers(request.headers, client_id);
  request.timeout = kAccountRequestTimeout;
  if (service.ca_file) request.ca_file = *service.ca_file;
  print_stdout_line("Creating Plex PIN...");
  auto response = http::perform(request);
  if (!response) return fail("create pin error: " + response.error().text);
  std::string body = to_utf8_lossy(response->body);
  if (response->status < 200 || response->status > 299) {
    return fail("create pin http " + http::status_text(response->status) + ": " + body);
  }
  auto pin = read_pin_create_resp(response->body);
  if (!pin) return fail("create pin parse error: " + pin.error());
  return pin;
}

}  // namespace

// Invalid UTF-8 is refused before the JSON reader ever sees the text.
Result<PinCreateResp> read_pin_create_resp(std::string_view body) {
  if (!is_valid_utf8(body)) return fail(kInvalidUtf8Text);
  return json::read_from_text<PinCreateResp>(body);
}

// Appends without looking for existing entries, so calling it twice on one header set duplicates
// every header.
void apply_sign_in_headers(http::Headers& headers, std::string_view client_id) {
  headers.push_back({"X-Plex-Client-Identifier", std::string(client_id)});
  headers.push_back({"X-Plex-Product", std::string(kSignInProduct)});
  headers.push_back({"X-Plex-Version", std::string(kSignInVersion)});
  headers.push_back({"X-Plex-Device-Name", std::string(kSignInProduct)});
  headers.push_back({"X-Plex-Device", std::string(kOsName)});
  headers.push_back({"X-Plex-Platform", std::string(kOsName)});
  headers.push_back({"Accept", "application/json"});
}

// Both values are percent-encoded and placed after '#', so they sit in the fragment of the
// address.
std::string sign_in_page_url(std::string_view page_address, std::string_view client_id, std::string_view code) {
  return std::string(page_address) + "/auth#?clientID=" + percent_encode(client_id) + "&code=" + percent_encode(code);
}

// Three separate locked steps on the login-state slot: reuse check, store, then poller start or
// give-up. The lock is not held across the HTTP request or the browser call.
Result<PinLoginStart> plex_login(const AppHandle& app) {
  print_stdout_line("Starting Plex login process...");
  const auto service = account_service_settings();
  auto clock = sign_in_clock();

  // The reuse test and the read of code and client id happen under one lock, so they see the same
  // state.
  auto reused = login_state_slot().with_lock([&](LoginStateSlot::Held& held) -> std::optional<PinLoginStart> {
    if (!reusable(held, clock->now())) return std::nullopt;
    return login_start(held.state->code, held.state->client_id, service.sign_in_page_address);
  });
  // A reused sign-in creates no PIN and opens no browser; the page gets the same code and client
  // id again.
  if (reused) return std::move(*reused);

  // Each new PIN gets a new random client id, which is sent both in the headers and in the page
  // address.
  std::string client_id = platform::random_uuid_v4();
  auto pin = create_pin(service, client_id);
  if (!pin) return fail(pin.error());
  print_stdout_line("Created PIN with ID:");

  // The code is passed to `remember_secret` before it is put into any address or message.
  remember_secret(pin->code);
  PinLoginStart start = login_start(pin->code, client_id, service.sign_in_page_address);
  login_state_slot().with_lock([&](LoginStateSlot::Held& held) {
    LoginState state;
    state.client_id = client_id;
    state.code = pin->code;
    state.created_at = clock->now();
    state.pin_id = pin->id;
    // A missing or non-positive `expiresIn` falls back to 120 seconds: 0 or -5 gives 120, and 1800
    // stays 1800.
    state.expires_in = pin->expiresIn.value_or(0) > 0 ? *pin->expiresIn : kDefaultPinLifetimeSeconds;
    state.status = AuthStatus::Pending;
    // Replaces whatever state was held and clears `damaged`, so a slot left half-written by an
    // earlier holder is recovered here.
    held.state = std::move(state);
    held.damaged = false;
  });
  print_stdout_line("Auth URL:");
  print_stdout_line("Saving login state...");
  print_stdout_line("Opening browser for authentication...");

  // Stays a failure when `app` is empty; a non-https address is refused without calling the opener
  // at all.
  Result<void> opened = fail("no browser opener");
  if (!is_https(start.auth_url)) {
    opened = fail("the sign-in page's address is not https");
  } else if (app) {
    opened = app->open_in_browser(start.auth_url);
  }

  login_state_slot().with_lock([&](LoginStateSlot::Held& held) {
    // A sign-out or a newer sign-in in between has taken the state over: no poller could write.
    bool still_ours = !held.damaged && held.state && held.state->pin_id == pin->id &&
                      held.state->client_id == client_id && held.state->status == AuthStatus::Pending;
    if (!still_ours) return;
    if (opened) {
      // The poller is started only while the lock still shows this PIN as pending, so it cannot
      // race a sign-out or a newer sign-in.
      start_pin_poller(held, client_id, pin->id, pin->code);
    } else {
      // Nobody would ever settle it, so the PIN is given up at once rather than left pending.
      held.state->status = AuthStatus::Expired;
    }
  });
  // The opener's text may quote the address, which carries the code.
  if (!opened) return fail("Failed to open browser: " + http::redact_request_text(opened.error(), {pin->code}));
  // The answer carries the code and address even though neither is printed.
  return start;
}

// A damaged slot is an error. No state at all answers Idle with no token, and otherwise the stored
// status and token are returned as they stand.
Result<LoginStatus> plex_login_status() {
  print_stdout_line("Checking login status...");
  return login_state_slot().with_lock([](LoginStateSlot::Held& held) -> Result<LoginStatus> {
    if (held.damaged) return fail("poisoned lock: another task failed inside");
    if (!held.state) {
      print_stdout_line("No active login session found");
      return LoginStatus{std::string(auth_status_text(AuthStatus::Idle)), std::nullopt};
    }
    print_stdout_line("Current login status: " + std::string(auth_status_label(held.state->status)) +
                      ", has_token: " + (held.state->token ? "true" : "false"));
    return LoginStatus{std::string(auth_status_text(held.state->status)), held.state->token};
  });
}

// A sound state keeps its PIN fields, but its token is dropped and its status becomes Idle.
void plex_logout() {
  auto now = sign_in_clock()->now();
  login_state_slot().with_lock([&](LoginStateSlot::Held& held) {
    if (!held.state || held.damaged) {
      // No state yet, or one an earlier holder left half-written: start from a clean sign-out.
      held.state = signed_out_state(now);
      held.damaged = false;
      return;
    }
    held.state->token.reset();
    held.state->status = AuthStatus::Idle;
  });
}

// Hands out a copy of the shared pointer, so a caller keeps a working clock even if another one is
// put in place meanwhile.
std::shared_ptr<SteadyClock> sign_in_clock() {
  std::lock_guard lock(clock_choice().mutex);
  return clock_choice().clock;
}

// Passing null puts the system steady clock back.
void set_sign_in_clock(std::shared_ptr<SteadyClock> clock) {
  std::lock_guard lock(clock_choice().mutex);
  clock_choice().clock = clock ? std::move(clock) : system_steady_clock();
}

// Counted under the slot lock, like every poller start.
std::size_t running_pin_pollers() {
  return login_state_slot().with_lock([](LoginStateSlot::Held& held) { return pin_pollers_running(held); });
}

}  // namespace kestrova

namespace kestrova::json {

// The keys of the account service's PIN answer; their order here is the element order of the two-
// or three-element array form.
const std::vector<Field<PinCreateResp>>& RecordTraits<PinCreateResp>::fields() {
  static const std::vector<Field<PinCreateResp>> f = {
      field("id", &PinCreateResp::id),
      field("code", &PinCreateResp::code),
      field("expiresIn", &PinCreateResp::expiresIn),
  };
  return f;
}

const std::vector<Field<LoginStatus>>& RecordTraits<LoginStatus>::fields() {
  static const std::vector<Field<LoginStatus>> f = {
      field("status", &LoginStatus::status),
      field("token", &LoginStatus::token),
  };
  return f;
}

// Array form is not accepted for this record, unlike the other two.
const std::vector<Field<PinLoginStart>>& RecordTraits<PinLoginStart>::fields() {
  static const std::vector<Field<PinLoginStart>> f = {
      field("status", &PinLoginStart::status),
      field("code", &PinLoginStart::code),
      field("client_id", &PinLoginStart::client_id),
      field("auth_url", &PinLoginStart::auth_url),
  };
  return f;
}

}  // namespace kestrova::json
