#pragma once
// Where the account service lives: its address (the PIN interface under "/api/v2/pins", the
// account's server resources) and the address of the sign-in page shown in the browser ("/auth").
// Both are settings with these defaults; tests point them at a server on 127.0.0.1.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

inline constexpr std::string_view kDefaultAccountServiceAddress = "https://plex.tv";
inline constexpr std::string_view kDefaultSignInPageAddress = "https://app.plex.tv";

struct AccountServiceSettings {
  std::string service_address{kDefaultAccountServiceAddress};  // no trailing "/"
  std::string sign_in_page_address{kDefaultSignInPageAddress};  // no trailing "/"
  // A CA file that verifies the service's certificate instead of the system's set (a TLS test
  // server's own authority). Certificates are always verified.
  std::optional<std::string> ca_file;
};

// A copy of the current settings; safe from any thread.
AccountServiceSettings account_service_settings();

// Replaces the settings (tests only: the product always uses the defaults).
void set_account_service_settings(AccountServiceSettings settings);

// Puts the defaults back for the life of the process, or of a test.
void reset_account_service_settings();

}  // namespace kestrova
