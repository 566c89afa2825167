#pragma once
// Attribute names a hostile server would choose against a table that places names by the low bits
// of an unseeded hash: std::hash of the standard library, the same in every run, so the search can
// be made offline once. Shared by the reader's test and its benchmark.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::testing {

// `count` distinct names ("c" + a base-36 counter) whose std::hash, in the low bits that index an
// open-addressing table of at least 2 * count slots, lands among the first 1/64 of the slots, so
// that they pile up in one run of the table. About 64 tries per name: milliseconds.
inline std::vector<std::string> names_crowding_one_corner(std::size_t count) {
  std::size_t slots = 64;
  while (slots < 2 * count + 2) slots *= 2;
  const std::size_t corner = slots / 64;
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint64_t n = 0; names.size() < count; ++n) {
    std::string name = "c";
    for (std::uint64_t v = n;; v /= 36) {
      name += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
      if (v < 36) break;
    }
    if ((std::hash<std::string_view>{}(name) & (slots - 1)) < corner) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace kestrova::testing
