#pragma once
// A failure is a value: the text is exactly what the user or the page will read. Where a caller
// must branch on what went wrong, the error type carries a kind (an enum, the errno) beside that
// text and converts to it, so the text stays the one the user reads.
#include <expected>
#include <string>

namespace kestrova {

template <class T, class E = std::string>
using Result = std::expected<T, E>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

// A failure of a system call: the errno and the system's text for it.
struct SystemError {
  int number = 0;
  std::string text;  // "No such file or directory (os error 2)"
  operator std::string() const { return text; }
};

// A failure the caller tells apart by `kind`; `text` is what the user reads.
template <class Kind>
struct KindedError {
  Kind kind;
  std::string text;
  operator std::string() const { return text; }
};

}  // namespace kestrova
