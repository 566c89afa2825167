/*
 * Classifies host texts with inet_pton for IP literals and a label check for names. url_host
 * brackets what classifies as IPv6, bare_host strips brackets when present, and parse_port reads a
 * decimal port. Literals are tried before the name rules, so a text that fits both is taken as an
 * address.
 */
#include "core/host_text.h"

#include <arpa/inet.h>

namespace kestrova {
namespace {

bool is_ipv4_literal(std::string_view text) {
  // inet_pton needs a NUL-terminated string, so the view is copied first.
  std::string copy(text);
  in_addr out{};
  return inet_pton(AF_INET, copy.c_str(), &out) == 1;  // four decimal octets, nothing else
}

bool is_ipv6_literal(std::string_view text) {
  std::string copy(text);
  in6_addr out{};
  return inet_pton(AF_INET6, copy.c_str(), &out) == 1;
}

bool is_label_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_host_name(std::string_view text) {
  // The trailing dot is dropped before the 253-byte limit is checked.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // With no further dot the label runs to the end; an empty label refuses "a..b" and a leading
    // ".".
    std::string_view label = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!is_label_byte(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::string_view bare_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

HostKind classify_host(std::string_view host) {
  // An embedded NUL would end the copy that inet_pton reads, so it is refused before any other
  // check.
  if (host.find('\0') != std::string_view::npos) return HostKind::Invalid;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return is_ipv6_literal(bare_host(host)) ? HostKind::Ipv6 : HostKind::Invalid;
  }
  if (is_ipv4_literal(host)) return HostKind::Ipv4;
  if (is_ipv6_literal(host)) return HostKind::Ipv6;
  // All-numeric dotted texts that are no IPv4 literal ("1.2.3", "1.2.3.999") would be read by the
  // resolver in surprising ways: they are no host names.
  bool numeric = !host.empty();
  for (char c : host) numeric = numeric && ((c >= '0' && c <= '9') || c == '.');
  if (numeric) return HostKind::Invalid;
  return is_host_name(host) ? HostKind::Name : HostKind::Invalid;
}

std::string url_host(std::string_view host) {
  // Appended piece by piece: GCC 12 at -O3 misreads `"[" + std::string(...)` as an overlapping copy.
  if (classify_host(host) == HostKind::Ipv6) return std::string("[").append(bare_host(host)).append("]");
  return std::string(host);
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty()) return std::nullopt;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // More than five digits can never be 65535 or less, and this cap keeps value from overflowing.
  if (text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace kestrova
