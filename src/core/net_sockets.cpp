#include "core/net_sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/host_text.h"
#include "core/system_error.h"

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;

struct AddrinfoFree {
  void operator()(addrinfo* list) const {
    if (list != nullptr) freeaddrinfo(list);
  }
};
using AddressList = std::unique_ptr<addrinfo, AddrinfoFree>;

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
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  AddressList answer;
};

// The first address of the host, or none when the look-up fails or does not end by the deadline.
AddressList resolve_by(std::string_view host, std::uint16_t port, Clock::time_point deadline) {
  const HostKind kind = classify_host(host);
  if (kind == HostKind::Invalid) return nullptr;
  std::string node(bare_host(host));
  std::string service = std::to_string(port);
  if (kind != HostKind::Name) {
    addrinfo hints = stream_hints(AI_NUMERICHOST | AI_NUMERICSERV);
    addrinfo* raw = nullptr;
    if (getaddrinfo(node.c_str(), service.c_str(), &hints, &raw) != 0) return nullptr;
    return AddressList(raw);
  }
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
    return nullptr;
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; })) return nullptr;
  return std::move(pending->answer);
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

Result<UdpSocket> UdpSocket::bind_ipv4_any() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(last_system_error_text());
  UdpSocket socket(fd);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return fail(last_system_error_text());
  return socket;
}

Result<void> UdpSocket::send_to(std::string_view ipv4, std::uint16_t port, std::string_view bytes) const {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  std::string address(ipv4);
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return fail("not an IPv4 address: " + address);
  ssize_t sent;
  do {
    sent = ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return fail(last_system_error_text());
  return {};
}

Result<void> UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) const {
  auto ms = std::max<std::int64_t>(timeout.count(), 1);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fail(last_system_error_text());
  return {};
}

Result<std::size_t> UdpSocket::receive(std::span<char> buffer) const {
  ssize_t got;
  do {
    // MSG_TRUNC: the datagram's real length, so a cut one is known as such.
    got = ::recv(fd_, buffer.data(), buffer.size(), MSG_TRUNC);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(last_system_error_text());
  return static_cast<std::size_t>(got);
}

bool tcp_connects(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  AddressList addresses = resolve_by(host, port, deadline);
  if (!addresses) return false;
  const addrinfo& first = *addresses;
  int fd = ::socket(first.ai_family, first.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, first.ai_protocol);
  if (fd < 0) return false;
  bool connected = ::connect(fd, first.ai_addr, first.ai_addrlen) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd watch{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&watch, 1, remaining_ms(deadline));
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    connected = ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  ::close(fd);
  return connected;
}

}  // namespace kestrova
