/*
 * Tests uuid_v4_text, which writes 16 bytes as lower-case hyphenated text, forcing version 4 and
 * variant 10 bits. It also tests is_uuid_v4_text, which accepts only that exact form, and the
 * platform's single and batch random generators for form and uniqueness.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/uuid.h"
#include "platform/random_bytes.h"

using namespace kestrova;

TEST(Uuid, SetsVersionAndVariantBitsWhateverTheBytes) {
  std::array<std::uint8_t, 16> zeros{};
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  // Zero bytes get version byte 0x40 and variant byte 0x80; 0xFF bytes become 0x4F and 0xBF.
  EXPECT_EQ(uuid_v4_text(zeros), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_TRUE(is_uuid_v4_text(uuid_v4_text(ones)));
}

TEST(Uuid, RandomOnesAreWellFormedAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto id = platform::random_uuid_v4();
    EXPECT_TRUE(is_uuid_v4_text(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

// Many ids from one draw: every one well formed and none repeated, within a batch or across two.
TEST(Uuid, ManyFromOneDrawAreWellFormedAndDiffer) {
  EXPECT_TRUE(platform::random_uuids_v4(0).empty());
  std::set<std::string> seen;
  for (std::size_t count : {1u, 3u, 5000u}) {
    const auto ids = platform::random_uuids_v4(count);
    ASSERT_EQ(ids.size(), count);
    for (const auto& id : ids) {
      EXPECT_TRUE(is_uuid_v4_text(id)) << id;
      // The set spans all batches, so a repeat across batches fails too.
      EXPECT_TRUE(seen.insert(id).second) << id;
    }
  }
}

TEST(Uuid, RecognisesOnlyTheLowerCaseVersion4Form) {
  // These are rejected: one digit short, version 3, variant c, upper case, an underscore
  // separator, a trailing space.
  for (std::string_view bad : {"", "00000000-0000-4000-8000-00000000000", "00000000-0000-3000-8000-000000000000",
                               "00000000-0000-4000-c000-000000000000", "ABCDEF00-0000-4000-8000-000000000000",
                               "00000000_0000-4000-8000-000000000000", "00000000-0000-4000-8000-000000000000 "}) {
    EXPECT_FALSE(is_uuid_v4_text(bad)) << bad;
  }
}
