// The test program of everything that must never reach the machine's own network: it moves into
// a private network namespace before anything else runs and refuses to run a test otherwise.
#include <gtest/gtest.h>

#include <cstdio>

#include "netns/private_network.h"

int main(int argc, char** argv) {
  const std::string failure = kestrova::testing::enter_private_network();
  if (!failure.empty()) {
    std::fprintf(stderr, "kestrova_netns_tests: %s; no test runs outside a private network\n", failure.c_str());
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
