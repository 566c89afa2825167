#pragma once
// The discovery tests send multicast and probe whole subnets, so they run in a network namespace
// of their own that has no link but the loopback one. The test program enters it in main(),
// before any thread starts, so every thread of the program (worker pools included) lives in it.
#include <string>
#include <vector>

namespace kestrova::testing {

// Enters a new network and host-name namespace (as root, else inside a user namespace of its
// own), brings lo up with multicast and routes 239.0.0.0/8 through it. Answers an error text, or
// the empty text on success.
std::string enter_private_network();

// The names of every link of the current network namespace.
std::vector<std::string> network_links();

// Runs the ip tool with these arguments (never through a shell); true when it succeeded.
bool run_ip(const std::vector<std::string>& arguments);

// Adds an address with its prefix ("10.77.5.2/24") to lo for the life of the object.
class LoopbackAddress {
 public:
  explicit LoopbackAddress(std::string address_with_prefix);
  ~LoopbackAddress();
  LoopbackAddress(const LoopbackAddress&) = delete;
  LoopbackAddress& operator=(const LoopbackAddress&) = delete;
  bool added() const { return added_; }

 private:
  std::string address_;
  bool added_ = false;
};

}  // namespace kestrova::testing

// Every test that reaches the network begins with this: nothing may leave the namespace.
#define ASSERT_ONLY_LOOPBACK_LINK() \
  ASSERT_EQ(::kestrova::testing::network_links(), std::vector<std::string>{"lo"})
