#pragma once
// Base64 (RFC 4648 alphabet with "+" and "/", padded with "=", no line breaks).
#include <string>
#include <string_view>

namespace kestrova {

std::string base64_encode(std::string_view bytes);

}  // namespace kestrova
