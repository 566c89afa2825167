#pragma once
// Which shell operations the page may call. The application's own commands never come here.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/app_context.h"

namespace kestrova::platform {

// Shell operations are named "shell:<facility>.<operation>"; everything else is a command.
inline constexpr std::string_view kShellPrefix = "shell:";
bool is_shell_operation(std::string_view name);

// "*" matches any run of characters, everything else itself.
bool matches_pattern(std::string_view pattern, std::string_view text);

// Nothing when the operation is admitted for the window; otherwise the error text
// "Command <name> not allowed by ACL". Opening a URL is also checked against the URL patterns.
std::optional<std::string> check_shell_operation(const Capability& capability, std::string_view window_label,
                                                 std::string_view name, const nlohmann::json& arguments);

std::string not_allowed_text(std::string_view name);

}  // namespace kestrova::platform
