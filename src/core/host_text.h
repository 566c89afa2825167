#pragma once
// Host texts as users type them and servers announce them: what kind of host a text names, and
// how it goes into a URL. A text that is neither an IP literal nor a valid host name never goes
// into a URL or to the resolver.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

enum class HostKind { Ipv4, Ipv6, Name, Invalid };

// An IPv4 literal in dotted decimal, an IPv6 literal (bare or in brackets, no zone), or a host
// name: dot-separated labels of ASCII letters, digits, "-" and "_", each 1 to 63 bytes and not
// beginning or ending with "-", at most 253 bytes in all, one trailing "." allowed.
HostKind classify_host(std::string_view host);

inline bool is_valid_host(std::string_view host) { return classify_host(host) != HostKind::Invalid; }

// The host as it is written in a URL: an IPv6 literal in brackets ("[fe80::1]"), others as they
// are. Only for valid hosts.
std::string url_host(std::string_view host);

// The host as the resolver takes it: an IPv6 literal without brackets.
std::string_view bare_host(std::string_view host);

// A port as written after a host's ":": ASCII digits only, a number from 1 to 65535 ("080" is
// 80); none for anything else (blank, "abc", "0", "99999", a sign).
std::optional<std::uint16_t> parse_port(std::string_view text);

}  // namespace kestrova
