#pragma once
// A failure is a value: the text is exactly what the user or the page will read.
#include <expected>
#include <string>

namespace kestrova {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace kestrova
