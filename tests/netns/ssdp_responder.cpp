#include "netns/ssdp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace kestrova::testing {

int open_ssdp_listener() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(1900);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  ip_mreq group{};
  inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
  group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

SsdpResponder::SsdpResponder(std::vector<std::string> answers, std::chrono::microseconds pace)
    : answers_(std::move(answers)), pace_(pace) {
  int fd = open_ssdp_listener();
  // On any failure fd_ stays -1 and no thread starts, so listening() is false and the destructor
  // closes only what was opened.
  if (fd < 0 || ::pipe(wake_) != 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  fd_ = fd;
  thread_ = std::thread([this] { serve(); });
}

SsdpResponder::~SsdpResponder() {
  if (thread_.joinable()) {
    (void)::write(wake_[1], "x", 1);
    thread_.join();
  }
  for (int fd : {fd_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::vector<std::string> SsdpResponder::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void SsdpResponder::serve() {
  std::array<char, 65536> buffer;
  while (true) {
    pollfd watch[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A byte on the pipe, or a failed poll, is the only way out of the loop, so the destructor's
    // write is what lets join() return.
    if (::poll(watch, 2, -1) < 0 || (watch[1].revents & POLLIN) != 0) return;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) continue;
    {
      std::lock_guard lock(mutex_);
      received_.emplace_back(buffer.data(), static_cast<std::size_t>(got));
    }
    std::size_t sent = 0;
    for (const auto& answer : answers_) {
      ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      // A zero pace never pauses. Otherwise a pause follows the 8th, 16th and later answers, so 20
      // answers get two pauses.
      if (pace_.count() > 0 && ++sent % 8 == 0) std::this_thread::sleep_for(pace_);
    }
  }
}

}  // namespace kestrova::testing
