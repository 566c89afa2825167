#pragma once
// The operating system's name as this build sends it to servers and writes it in exports.

#include <string_view>

namespace kestrova {

inline constexpr std::string_view kOsName = "linux";

}  // namespace kestrova
