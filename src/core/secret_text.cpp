#include "core/secret_text.h"

#include <algorithm>
#include <cctype>

#include "core/url_text.h"

namespace kestrova {
namespace {

constexpr std::string_view kTokenKey = "x-plex-token=";
constexpr std::string_view kEncodedTokenKey = "x-plex-token%3d";

bool ends_token_value(char c) {
  switch (c) {
    case '&': case '#': case '"': case '\'': case '<': case '>': case ',': case ';':
    case ')': case ']': case '}': case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
      return true;
    default:
      return false;
  }
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view lower_key) {
  if (text.size() - at < lower_key.size()) return false;
  for (std::size_t i = 0; i < lower_key.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != lower_key[i]) return false;
  }
  return true;
}

}  // namespace

std::string redact_plex_tokens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool encoded = false;
    std::size_t key_size = 0;
    if (starts_with_ignoring_case(text, i, kTokenKey)) {
      key_size = kTokenKey.size();
    } else if (starts_with_ignoring_case(text, i, kEncodedTokenKey)) {
      key_size = kEncodedTokenKey.size();
      encoded = true;
    } else {
      out += text[i++];
      continue;
    }
    out.append(text.substr(i, key_size));
    i += key_size;
    std::size_t end = i;
    while (end < text.size() && !ends_token_value(text[end]) &&
           !(encoded && (starts_with_ignoring_case(text, end, "%26") || starts_with_ignoring_case(text, end, "%23")))) {
      ++end;
    }
    if (end > i) out.append(kRedactedText);
    i = end;
  }
  return out;
}

std::string redact_secret_values(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::string> patterns;
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    patterns.push_back(secret);
    if (auto encoded = percent_encode(secret); encoded != secret) patterns.push_back(std::move(encoded));
  }
  if (patterns.empty()) return std::string(text);
  // Longest first, in one pass, so a secret is never found again inside a replacement.
  std::ranges::sort(patterns, [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto hit = std::ranges::find_if(patterns, [&](const std::string& p) { return text.substr(i).starts_with(p); });
    if (hit != patterns.end()) {
      out.append(kRedactedText);
      i += hit->size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace kestrova
