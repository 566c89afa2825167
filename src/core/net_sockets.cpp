/*
 * Resolves hosts and opens sockets for discovery. UdpSocket wraps one bound datagram descriptor
 * and passes each operation to the sys calls, turning their errors into failures. tcp_connects
 * resolves the host through resolve_by, which answers IP literals at once and hands names to a
 * detached thread. It then spends whatever time is left on a non-blocking connect to the first
 * address. The look-up thread and the waiting caller share a PendingLookup, so either may finish
 * first.
 */
#include "core/net_sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/host_text.h"

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;

// Lets an AddressList hand the getaddrinfo list back to freeaddrinfo; a null list is skipped.
struct AddrinfoFree {
  void operator()(addrinfo* list) const {
    if (list != nullptr) freeaddrinfo(list);
  }
};
using AddressList = std::unique_ptr<addrinfo, AddrinfoFree>;

// Hints for TCP addresses of either family, IPv4 or IPv6; `flags` chooses whether only numeric
// hosts and services are accepted.
addrinfo stream_hints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  return hints;
}

// A look-up that may outlive the caller's patience: the thread owns its half and frees the
// answer when nobody is waiting any more.
struct PendingLookup {
  // Guards done and answer, which the look-up thread writes and the waiting caller reads.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  AddressList answer;
};

// The host's addresses, or none when the look-up fails or does not end by the deadline.
AddressList resolve_by(std::string_view host, std::uint16_t port, Clock::time_point deadline) {
  const HostKind kind = classify_host(host);
  if (kind == HostKind::Invalid) return nullptr;
  std::string node(bare_host(host));
  std::string service = std::to_string(port);
  // An IP literal needs no resolver, so it is converted on this thread; AI_NUMERICHOST keeps
  // getaddrinfo from querying the network.
  if (kind != HostKind::Name) {
    addrinfo hints = stream_hints(AI_NUMERICHOST | AI_NUMERICSERV);
    addrinfo* raw = nullptr;
    if (getaddrinfo(node.c_str(), service.c_str(), &hints, &raw) != 0) return nullptr;
    return AddressList(raw);
  }
  // Held by both the thread and the caller: whichever drops its reference last frees it, along
  // with any answer that came too late.
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, node = std::move(node), service = std::move(service)] {
      addrinfo hints = stream_hints(AI_NUMERICSERV);
      addrinfo* raw = nullptr;
      AddressList answer(getaddrinfo(node.c_str(), service.c_str(), &hints, &raw) == 0 ? raw : nullptr);
      std::lock_guard lock(pending->mutex);
      pending->answer = std::move(answer);
      pending->done = true;
      pending->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // The system could not start a thread, which counts as a failed look-up.
    return nullptr;
  }
  std::unique_lock lock(pending->mutex);
  // The predicate guards against spurious wake-ups. False means the deadline passed with done
  // still unset, and the thread is left to finish alone.
  if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; })) return nullptr;
  // Moved out while the lock is held, so the thread cannot be writing it at the same moment.
  return std::move(pending->answer);
}

}  // namespace

Result<UdpSocket> UdpSocket::bind_ipv4_any() {
  auto fd = sys::open_socket(AF_INET, SOCK_DGRAM);
  if (!fd) return fail(fd.error());
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  if (auto r = sys::bind_socket(*fd, reinterpret_cast<const sockaddr*>(&local), sizeof local); !r) {
    return fail(r.error());
  }
  return UdpSocket(std::move(*fd));
}

Result<void> UdpSocket::send_to(std::string_view ipv4, std::uint16_t port, std::string_view bytes) const {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  std::string address(ipv4);
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return fail("not an IPv4 address: " + address);
  if (auto r = sys::send_datagram(fd_, bytes, reinterpret_cast<const sockaddr*>(&to), sizeof to); !r) {
    return fail(r.error());
  }
  return {};
}

Result<void> UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) const {
  if (auto r = sys::set_receive_timeout(fd_, timeout); !r) return fail(r.error());
  return {};
}

Result<std::size_t> UdpSocket::receive(std::span<char> buffer) const {
  auto got = sys::receive_datagram(fd_, buffer.data(), buffer.size());
  if (!got) return fail(got.error());
  return *got;
}

bool tcp_connects(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  AddressList addresses = resolve_by(host, port, deadline);
  if (!addresses) return false;
  const addrinfo& first = *addresses;
  // Non-blocking, so that connect_within can bound the wait to the time left.
  auto fd = sys::open_socket(first.ai_family, first.ai_socktype | SOCK_NONBLOCK, first.ai_protocol);
  if (!fd) return false;
  // The time left after the look-up, rounded up to whole milliseconds and floored at zero. For
  // example, a 250 ms time-out with 249.3 ms spent resolving leaves 0.7 ms, which is passed as 1
  // ms.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return sys::connect_within(*fd, first.ai_addr, first.ai_addrlen, std::max(left, std::chrono::milliseconds(0)))
      .has_value();
}

}  // namespace kestrova
