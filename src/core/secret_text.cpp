#include "core/secret_text.h"

#include <algorithm>
#include <cctype>

namespace kestrova {
namespace {

constexpr std::string_view kTokenKey = "x-plex-token=";

bool ends_token_value(char c) {
  switch (c) {
    case '&': case '#': case '"': case '\'': case '<': case '>': case ',': case ';':
    case ')': case ']': case '}': case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
      return true;
    default:
      return false;
  }
}

bool key_at(std::string_view text, std::size_t at) {
  if (text.size() - at < kTokenKey.size()) return false;
  for (std::size_t i = 0; i < kTokenKey.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != kTokenKey[i]) return false;
  }
  return true;
}

}  // namespace

std::string redact_plex_tokens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!key_at(text, i)) {
      out += text[i++];
      continue;
    }
    out.append(text.substr(i, kTokenKey.size()));
    i += kTokenKey.size();
    std::size_t end = i;
    while (end < text.size() && !ends_token_value(text[end])) ++end;
    if (end > i) out.append(kRedactedText);
    i = end;
  }
  return out;
}

}  // namespace kestrova
