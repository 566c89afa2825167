#pragma once
// Trimming of Unicode White_Space at both ends of a UTF-8 text, for typed hosts and reply values.
#include <string_view>

namespace kestrova::discovery_text {

std::string_view trim(std::string_view text);

}  // namespace kestrova::discovery_text
