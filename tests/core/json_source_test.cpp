#include <gtest/gtest.h>
#include "core/json_text.h"
TEST(Placeholder, Builds) { EXPECT_TRUE(kestrova::is_valid_utf8("a")); }
