/*
 * Implements the loopback test servers. A constructor optionally loads a TLS context, binds a
 * listener through loopback_listener and starts one thread running serve. That thread polls the
 * listener and a wake pipe and hands each accepted connection to handle, one at a time. handle
 * reads until request_complete sees the head and its Content-Length body, then records the bytes
 * and takes next_answer under the mutex. It then either writes the answer and closes, or parks the
 * socket in held_. The destructor wakes the thread through the pipe, joins it, and only then
 * closes held sockets, the listener and the pipe.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "core/http_client.h"
#include "support/test_tls.h"

namespace kestrova::testing {
namespace {

// 1 MiB cap on a request: a client that sends more gets an answer for what arrived up to this
// point.
constexpr std::size_t kMaxRequestBytes = 1 << 20;

// Listens on the loopback address `host` and `port` (0: a free one, which `port` then holds).
int loopback_listener(int backlog, std::uint16_t& port, const std::string& host = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int one = 1;
  // SO_REUSEADDR lets a test bind a fixed port that an earlier server left in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 || (ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
    close(fd);
    throw std::runtime_error("test servers listen on 127.0.0.0/8 only, not " + host);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    throw std::runtime_error("bind/listen on " + host + " failed");
  }
  socklen_t len = sizeof addr;
  // Reads back the port the kernel picked when port was 0 and stores it in the caller's reference.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Where the request's head ends and how many body bytes follow it, once the head is complete.
bool request_complete(const std::string& data) {
  auto head_end = data.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  std::size_t body = 0;
  std::string head = data.substr(0, head_end);
  // Header names are lowercased so "Content-Length" and "content-length" both match.
  for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading "\r\n" keeps the match at the start of a header line; the request line itself is
  // never taken for it.
  if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
    // 17 is the length of "\r\ncontent-length:" and strtoull skips the spaces after it. With the
    // blank line at 40 and a length of 5, the request is complete at 49 bytes.
    body = std::strtoull(head.c_str() + at + 17, nullptr, 10);
  }
  return data.size() >= head_end + 4 + body;
}

}  // namespace

CannedAnswer http_answer(int status, std::string_view body,
                         const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string out = "HTTP/1.1 " + http::status_text(status) + "\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out += body;
  // A spoken answer: silent is false.
  return {out, false};
}

CannedAnswer silent_answer() { return {"", true}; }

std::string request_target(const std::string& request) {
  // The text between the first two spaces: "GET /a?b=1 HTTP/1.1" gives "/a?b=1".
  auto start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

RawHttpServer::RawHttpServer(std::vector<CannedAnswer> answers, const TestCertificates* tls)
    : RawHttpServer("127.0.0.1", 0, std::move(answers), tls) {}

RawHttpServer::RawHttpServer(std::string host, std::uint16_t port, std::vector<CannedAnswer> answers,
                             const TestCertificates* tls)
    : answers_(std::move(answers)), host_(std::move(host)), port_(port) {
  // Ignored process-wide, so a write to a closed socket fails with an error, which handle takes as
  // the end of sending.
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up early must not end the test program
  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, tls->certificate_file().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls->key_file().c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("TLS test server: certificate not usable");
    }
    // Set only once both the chain and the key have loaded, so url() says https only for a usable
    // context.
    tls_context_ = ctx;
  }
  // The listener is bound before the thread starts, so port_ is final and url() is valid as soon
  // as the constructor returns.
  listen_fd_ = loopback_listener(16, port_, host_);
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
  char byte = 1;
  (void)!write(wake_[1], &byte, 1);
  thread_.join();
  // Sockets held by silent answers stay open until here.
  for (int fd : held_) close(fd);
  close(listen_fd_);
  close(wake_[0]);
  close(wake_[1]);
  if (tls_context_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::string RawHttpServer::address() const { return host_ + ":" + std::to_string(port_); }

std::string RawHttpServer::url(std::string_view path) const {
  return std::string(tls_context_ ? "https://" : "http://") + address() + std::string(path);
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

CannedAnswer RawHttpServer::next_answer() {
  if (answers_.empty()) return http_answer(404, "no canned answer");
  // The index is clamped to the last answer. With answers A and B, the third and every later
  // request get B; next_ keeps counting.
  const CannedAnswer& answer = answers_[std::min(next_, answers_.size() - 1)];
  ++next_;
  return answer;
}

void RawHttpServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll, such as one cut short by a signal, is retried.
    if (poll(fds, 2, -1) < 0) continue;
    // The wake pipe is checked first, so the server stops even when connections are still waiting.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval limit{5, 0};  // a client that stalls cannot hold the test server forever
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Connections are served one after another on this thread; others wait in the listen backlog
    // of 16.
    handle(fd);
  }
}

void RawHttpServer::handle(int fd) {
  SSL* ssl = nullptr;
  if (tls_context_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {  // the client refused our certificate, or spoke no TLS
      SSL_free(ssl);
      close(fd);
      return;
    }
  }
  auto receive = [&](char* buffer, int size) -> long {
    return ssl ? SSL_read(ssl, buffer, size) : read(fd, buffer, static_cast<std::size_t>(size));
  };
  std::string data;
  char buffer[4096];
  // Reading stops at a complete request, at the cap, or when a read returns 0 or fails, including
  // the 5-second time-out.
  while (!request_complete(data) && data.size() < kMaxRequestBytes) {
    long got = receive(buffer, sizeof buffer);
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
    // 0x16 0x03 opens a TLS handshake record. Nothing is recorded and no canned answer is used.
    if (!ssl && data.starts_with("\x16\x03")) {  // a TLS handshake at a plain server: hang up at once
      close(fd);
      return;
    }
  }
  CannedAnswer answer;
  // A connection closed without a byte is not recorded and uses up no canned answer.
  bool got_request = !data.empty();
  if (got_request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(data);
    answer = next_answer();
  }
  if (got_request && answer.silent) {
    // The TLS state is freed without a shutdown, so nothing is sent back; only the descriptor is
    // kept.
    if (ssl) SSL_free(ssl);  // the socket stays open, unanswered
    held_.push_back(fd);
    return;
  }
  if (got_request) {
    std::size_t sent = 0;
    while (sent < answer.bytes.size()) {
      // Chunks are at most 64 KiB and fit the int that SSL_write takes; a partial write advances
      // sent and the rest is written next.
      int chunk = static_cast<int>(std::min<std::size_t>(answer.bytes.size() - sent, 1 << 16));
      long put = ssl ? SSL_write(ssl, answer.bytes.data() + sent, chunk) : write(fd, answer.bytes.data() + sent, chunk);
      if (put <= 0) break;
      sent += static_cast<std::size_t>(put);
    }
  }
  if (ssl) {
    // Sends the TLS close notice before the socket closes.
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  close(fd);
}

std::uint16_t closed_loopback_port() {
  std::uint16_t port = 0;
  // The port was free a moment ago and is closed again here, so connections to it are refused
  // while nothing else takes it.
  int fd = loopback_listener(1, port);
  close(fd);
  return port;
}

UnansweredListener::UnansweredListener() : UnansweredListener("127.0.0.1", 0) {}
UnansweredListener::UnansweredListener(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {
  // Listens but never accepts: the kernel completes connections up to the backlog of 16 and they
  // sit there unread.
  fd_ = loopback_listener(16, port_, host_);
}
// Closing the socket drops any connections still queued on it.
UnansweredListener::~UnansweredListener() { close(fd_); }
std::string UnansweredListener::address() const { return host_ + ":" + std::to_string(port_); }

}  // namespace kestrova::testing
