#pragma once
// Pieces of URLs.
#include <string>
#include <string_view>

namespace kestrova {

// A value for a URL query: the unreserved characters of RFC 3986 (letters, digits, "-", ".",
// "_", "~") stay, every other byte becomes "%" and two upper-case hexadecimal digits (a space is
// "%20", never "+"), so an "&", "#" or "=" in the value cannot change the URL.
std::string percent_encode(std::string_view bytes);

}  // namespace kestrova
