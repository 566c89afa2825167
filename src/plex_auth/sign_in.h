#pragma once
// Signing in to the account through a PIN. `plex_login` asks the account service for a PIN,
// saves the pending sign-in, opens the sign-in page in the browser and leaves a poller waiting
// for the PIN's access token; `plex_login_status` answers where the sign-in stands;
// `plex_logout` ends it.
//
// Progress goes to standard output as plain lines, but no line shows the token, the PIN's id,
// its code or the sign-in page's address: together they are enough to collect the token while
// the PIN lives.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_identity.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/record_reader.h"
#include "core/result.h"
#include "platform/app_handle.h"
#include "plex_auth/login_state.h"

namespace kestrova {

inline constexpr std::string_view kSignInProduct = kProductName;
inline constexpr std::string_view kSignInVersion = kAppVersion;
inline constexpr std::chrono::seconds kAccountRequestTimeout{30};
inline constexpr std::int64_t kDefaultPinLifetimeSeconds = 120;

// The account service's answer to a new PIN. Read from an object (other keys ignored, a key given
// twice is an error) or from an array of two or three elements in this order.
struct PinCreateResp {
  std::int64_t id = 0;
  std::string code;
  std::optional<std::int64_t> expiresIn;
};

// The answer of `plex_login_status`.
struct LoginStatus {
  std::string status;
  std::optional<std::string> token;
};

// The answer of `plex_login`.
struct PinLoginStart {
  std::string status;
  std::string code;
  std::string client_id;
  std::string auth_url;
};

// The account service's answer read as a PinCreateResp; faults end with " at line L column C".
Result<PinCreateResp> read_pin_create_resp(std::string_view body);

// The header set of every request to the PIN interface: client identifier, product, version,
// device name, device, platform, "Accept: application/json".
void apply_sign_in_headers(http::Headers& headers, std::string_view client_id);

// The sign-in page's address for a PIN: page + "/auth#?clientID=" + id + "&code=" + code, both
// percent-encoded.
std::string sign_in_page_url(std::string_view page_address, std::string_view client_id, std::string_view code);

// The commands. `plex_login` reaches the browser through `app`.
Result<PinLoginStart> plex_login(const AppHandle& app);
Result<LoginStatus> plex_login_status();
void plex_logout();

// The clock of the poller's waits and of a PIN's lifetime; tests put one in place that does not
// really wait.
std::shared_ptr<SteadyClock> sign_in_clock();
void set_sign_in_clock(std::shared_ptr<SteadyClock> clock);

// How many PIN pollers are running now.
std::size_t running_pin_pollers();

}  // namespace kestrova

namespace kestrova::json {

template <>
struct RecordTraits<PinCreateResp> {
  static constexpr std::string_view name = "PinCreateResp";
  static constexpr bool short_array_ok = true;
  static const std::vector<Field<PinCreateResp>>& fields();
};
template <>
struct RecordTraits<LoginStatus> {
  static constexpr std::string_view name = "LoginStatus";
  static constexpr bool short_array_ok = true;
  static const std::vector<Field<LoginStatus>>& fields();
};
template <>
struct RecordTraits<PinLoginStart> {
  static constexpr std::string_view name = "PinLoginStart";
  static constexpr bool short_array_ok = false;
  static const std::vector<Field<PinLoginStart>>& fields();
};

}  // namespace kestrova::json
