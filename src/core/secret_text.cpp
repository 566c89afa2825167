#include "core/secret_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>

#include "core/url_text.h"

namespace kestrova {
namespace {

constexpr std::string_view kTokenName = "x-plex-token";
constexpr std::array<std::string_view, 2> kMarkers = {kRedactedText, kImageRedactedText};

// How many distinct secrets the process keeps: a token, a server's token, a PIN's code and a few
// the page sent; older ones fall out first.
constexpr std::size_t kHeldSecretLimit = 32;

bool ends_token_value(char c) {
  switch (c) {
    case '&': case '#': case '"': case '\'': case '\\': case '<': case '>': case ',': case ';':
    case ')': case ']': case '}': case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
      return true;
    default:
      return false;
  }
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view lower_key) {
  if (at > text.size() || text.size() - at < lower_key.size()) return false;
  for (std::size_t i = 0; i < lower_key.size(); ++i) {
    if (lower(text[at + i]) != lower_key[i]) return false;
  }
  return true;
}

std::size_t marker_at(std::string_view text, std::size_t at) {
  if (text[at] != '<') return 0;
  for (auto marker : kMarkers) {
    if (text.substr(at).starts_with(marker)) return marker.size();
  }
  return 0;
}

bool is_quote(char c) { return c == '"' || c == '\'' || c == '\\'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the value named by the token name that ends at `at` begins, and whether it is
// percent-encoded; none when no separator follows the name.
struct ValueStart {
  std::size_t at;
  bool encoded;
};

std::optional<ValueStart> value_after_name(std::string_view text, std::size_t at) {
  while (at < text.size() && is_quote(text[at])) ++at;
  while (at < text.size() && is_blank(text[at])) ++at;
  bool encoded = false;
  if (at < text.size() && (text[at] == '=' || text[at] == ':')) {
    ++at;
    if (at < text.size() && text[at] == '>') ++at;  // "=>"
  } else if (starts_with_ignoring_case(text, at, "%3d") || starts_with_ignoring_case(text, at, "%3a")) {
    at += 3;
    encoded = true;
  } else {
    return std::nullopt;
  }
  while (at < text.size() && is_blank(text[at])) ++at;
  while (at < text.size() && is_quote(text[at])) ++at;
  if (encoded) {
    while (starts_with_ignoring_case(text, at, "%22") || starts_with_ignoring_case(text, at, "%27")) at += 3;
  }
  return ValueStart{at, encoded};
}

std::size_t value_end(std::string_view text, std::size_t at, bool encoded) {
  while (at < text.size() && !ends_token_value(text[at]) &&
         !(encoded && (starts_with_ignoring_case(text, at, "%26") || starts_with_ignoring_case(text, at, "%23") ||
                       starts_with_ignoring_case(text, at, "%22")))) {
    ++at;
  }
  return at;
}

// Whether a marker begins inside (from, to): replacing that span would cut a marker apart.
bool overlaps_marker(std::string_view text, std::size_t from, std::size_t to) {
  for (auto marker : kMarkers) {
    auto found = text.find(marker, from + 1);
    if (found != std::string_view::npos && found < to) return true;
  }
  return false;
}

struct HeldSecrets {
  std::mutex mutex;
  std::deque<std::string> secrets;
};

HeldSecrets& held() {
  static auto* secrets = new HeldSecrets;  // never destroyed: worker threads may redact while the process ends
  return *secrets;
}

}  // namespace

std::string redact_plex_tokens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t marker = marker_at(text, i)) {
      out.append(text.substr(i, marker));
      i += marker;
      continue;
    }
    if (!starts_with_ignoring_case(text, i, kTokenName)) {
      out += text[i++];
      continue;
    }
    const std::size_t name_end = i + kTokenName.size();
    auto start = value_after_name(text, name_end);
    if (!start) {
      out.append(text.substr(i, kTokenName.size()));
      i = name_end;
      continue;
    }
    const std::size_t end = value_end(text, start->at, start->encoded);
    out.append(text.substr(i, start->at - i));
    if (end > start->at) out.append(kRedactedText);
    i = end;
  }
  return out;
}

std::string redact_secret_values(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<std::string> patterns;
  for (const auto& secret : secrets) {
    if (secret.size() < kMinRawSecretLength) continue;
    patterns.push_back(secret);
    if (auto encoded = percent_encode(secret); encoded != secret) patterns.push_back(std::move(encoded));
  }
  if (patterns.empty()) return std::string(text);
  // Longest first, in one pass, so a secret is never found again inside a replacement.
  std::ranges::sort(patterns, [](const auto& a, const auto& b) { return a.size() > b.size(); });
  // A server's error page can be megabytes long: most bytes begin no pattern and cost one look-up.
  std::array<bool, 256> begins_pattern{};
  for (const auto& p : patterns) begins_pattern[static_cast<unsigned char>(p.front())] = true;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t marker = marker_at(text, i)) {
      out.append(text.substr(i, marker));
      i += marker;
      continue;
    }
    if (!begins_pattern[static_cast<unsigned char>(text[i])]) {
      out += text[i++];
      continue;
    }
    auto hit = std::ranges::find_if(patterns, [&](const std::string& p) {
      return text.substr(i).starts_with(p) && !overlaps_marker(text, i, i + p.size());
    });
    if (hit != patterns.end()) {
      out.append(kRedactedText);
      i += hit->size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

void remember_secret(std::string_view secret) {
  if (secret.empty()) return;
  auto& h = held();
  std::lock_guard lock(h.mutex);
  if (auto it = std::ranges::find(h.secrets, secret); it != h.secrets.end()) h.secrets.erase(it);
  h.secrets.emplace_back(secret);
  if (h.secrets.size() > kHeldSecretLimit) h.secrets.pop_front();
}

std::vector<std::string> held_secrets() {
  auto& h = held();
  std::lock_guard lock(h.mutex);
  return {h.secrets.begin(), h.secrets.end()};
}

std::string redact_secrets(std::string_view text, const std::vector<std::string>& extra) {
  std::vector<std::string> secrets = held_secrets();
  secrets.insert(secrets.end(), extra.begin(), extra.end());
  // The known values first: a value cut short by the named rule (an encoded "&" in it) would
  // leave its tail in the clear.
  return redact_plex_tokens(redact_secret_values(text, secrets));
}

bool is_secret_name(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (char c : name) folded.push_back(lower(c));
  for (std::string_view word : {"token", "authorization", "password", "secret"}) {
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kestrova
