#include <gtest/gtest.h>

#include <string>

#include "core/siphash.h"

using namespace kestrova;

namespace {

std::string bytes_of(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace

// The byte sequences behind the mappings checksum: inputs shorter than one block, and inputs of
// whole blocks, where the last block carries only the length.
TEST(SipHash13, KnownValuesWithAZeroKey) {
  const std::string abc = bytes_of({0x61, 0x62, 0x63, 0xff});
  const std::string mapping = abc + abc + "/media\xff" + "D:/Media\xff";
  const struct {
    std::string input;
    std::uint64_t expected;
  } cases[] = {
      {abc, 0xef09e0f4895a251dULL},
      {bytes_of({0xff}), 0x30406ea523c53defULL},
      {bytes_of({0x6c, 0xff}), 0x0ed2721627ec76a0ULL},
      {mapping + std::string(8, '\0'), 0x7af22a15afac610cULL},
      {mapping + bytes_of({1, 0, 0, 0, 0, 0, 0, 0}) + "windows\xff", 0x522326b9ec2df5e0ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siphash13(0, 0, c.input), c.expected) << c.input.size() << " bytes";
  }
  EXPECT_EQ(cases[3].input.size(), 32u);
  EXPECT_EQ(cases[4].input.size(), 40u);
}

TEST(SipHash13, TheKeyChangesTheValue) {
  EXPECT_NE(siphash13(1, 0, "abc"), siphash13(0, 0, "abc"));
  EXPECT_NE(siphash13(0, 1, "abc"), siphash13(0, 0, "abc"));
}
