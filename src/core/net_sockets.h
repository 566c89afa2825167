#pragma once
// The few socket operations discovery needs: one UDP socket for the SSDP search and a TCP
// connection test bounded by a deadline. Every failure reads as the system's text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "core/system_calls.h"

namespace kestrova {

class UdpSocket {
 public:
  // A blocking IPv4 socket bound to 0.0.0.0, port chosen by the system.
  static Result<UdpSocket> bind_ipv4_any();

  // Sends one datagram to an IPv4 literal and port.
  Result<void> send_to(std::string_view ipv4, std::uint16_t port, std::string_view bytes) const;
  // Whole milliseconds; a zero time-out would mean "wait forever", so it is raised to 1 ms.
  Result<void> set_receive_timeout(std::chrono::milliseconds timeout) const;
  // Receives one datagram into the buffer and answers its full length: more than the buffer's
  // size when the kernel cut it short. The time-out passing is a failure like any other.
  Result<std::size_t> receive(std::span<char> buffer) const;

 private:
  explicit UdpSocket(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

// Whether a TCP connection to the host and port can be opened; it is closed at once. The host is
// an IP literal or a host name (see host_text.h; anything else answers false without a look-up).
// Only the first resolved address is tried, and the look-up and the connection together end by
// the time-out: a slow resolver is abandoned, not waited for.
bool tcp_connects(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace kestrova
