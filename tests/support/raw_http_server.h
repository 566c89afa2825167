#pragma once
// A loopback HTTP server for tests that must see the exact bytes of a request: the header order,
// a repeated header, an empty value. It listens on 127.0.0.1 (a free port), reads one request per
// connection (up to the blank line, then Content-Length bytes of body), records it byte for byte,
// writes the next canned answer and closes the connection. When the canned answers run out the
// last one repeats; with none given every request gets a 404. With certificates it speaks TLS;
// without, a TLS handshake is hung up on at once (not recorded).
//
// Stand-ins for failing servers: `closed_loopback_port()` (connection refused) and
// `UnansweredListener` (the connection is made, nothing is ever read or answered: time-outs).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kestrova::testing {

class TestCertificates;

struct CannedAnswer {
  std::string bytes;   // written as they are
  bool silent = false;  // read the request, answer nothing, hold the connection until the server ends
};

// "HTTP/1.1 <code> <reason>\r\n", the given headers, "Content-Length", "Connection: close", a blank
// line and the body.
CannedAnswer http_answer(int status, std::string_view body,
                         const std::vector<std::pair<std::string, std::string>>& headers = {});
CannedAnswer silent_answer();

// The target of a recorded request's request line ("/library/sections?a=1").
std::string request_target(const std::string& request);

class RawHttpServer {
 public:
  explicit RawHttpServer(std::vector<CannedAnswer> answers = {}, const TestCertificates* tls = nullptr);
  // On a loopback address and port of the test's choice (port 0: a free one), so that several
  // fake hosts (127.0.0.2, 127.0.0.3, …) can answer on one port.
  RawHttpServer(std::string host, std::uint16_t port, std::vector<CannedAnswer> answers = {},
                const TestCertificates* tls = nullptr);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "HOST:PORT" ("127.0.0.1:PORT" unless told otherwise), the form the page passes as a server address.
  std::string address() const;
  // "http://127.0.0.1:PORT" + path ("https://…" when serving TLS).
  std::string url(std::string_view path = "") const;

  // The requests received so far, each exactly as it arrived. A request is recorded before its
  // answer is written, so once the client has its answer the request is here.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void handle(int fd);
  CannedAnswer next_answer();

  std::vector<CannedAnswer> answers_;
  std::size_t next_ = 0;
  void* tls_context_ = nullptr;  // SSL_CTX*
  std::string host_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<int> held_;
  std::thread thread_;
};

// A loopback port with nothing listening on it: connecting is refused at once.
std::uint16_t closed_loopback_port();

// A loopback socket that listens and never accepts: the connection is made (the kernel queues it)
// and the request is never read or answered, so the client runs into its time-out.
class UnansweredListener {
 public:
  UnansweredListener();
  // On a loopback address and port of the test's choice (port 0: a free one).
  UnansweredListener(std::string host, std::uint16_t port);
  ~UnansweredListener();
  UnansweredListener(const UnansweredListener&) = delete;
  UnansweredListener& operator=(const UnansweredListener&) = delete;
  std::uint16_t port() const { return port_; }
  std::string address() const;

 private:
  std::string host_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace kestrova::testing
