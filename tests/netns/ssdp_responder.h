#pragma once
// A stand-in for media servers on the multicast group: it joins 239.255.255.250:1900 on lo,
// records every datagram it receives and answers each search with its canned datagrams, sent back
// to the searcher one after another.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::testing {

// A UDP socket on port 1900 that has joined the SSDP group on lo: a stand-in server's ear. -1 when
// the socket cannot be made, bound or joined.
int open_ssdp_listener();

class SsdpResponder {
 public:
  // With `pace`, a pause of that length follows every eight answers: a flood the receiver can
  // take in on a loaded machine, where a burst of hundreds overflows its socket while it waits
  // for the processor.
  explicit SsdpResponder(std::vector<std::string> answers, std::chrono::microseconds pace = {});
  ~SsdpResponder();
  SsdpResponder(const SsdpResponder&) = delete;
  SsdpResponder& operator=(const SsdpResponder&) = delete;
  bool listening() const { return fd_ >= 0; }
  std::vector<std::string> received() const;

 private:
  void serve();
  std::vector<std::string> answers_;
  std::chrono::microseconds pace_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace kestrova::testing
