#pragma once
// The program's one HTTP client: every request to a media server, the account service or a
// probed host goes through `perform`. It sits on libcurl and fixes what a careless setting could
// get wrong, so no caller has to:
//
// - HTTP/1.1 only, a fresh connection per request (none is kept or reused), http and https only.
// - Redirects are never followed: a 3xx comes back as an answer like any other, because
//   following it would carry the request's headers (the access token) to another host.
// - TLS is always verified (certificate chain and host name) against the system's certificates;
//   `Request::ca_file` adds one more trusted file, for tests. There is no way to switch it off.
// - Headers go out in the order given, after the request line, "Host" and, when set, the
//   User-Agent. A name may repeat (two "Accept" lines are two lines); an empty value is sent as
//   "Name:" with nothing after it. No header of the client's own is added: no "Accept", no
//   "Accept-Encoding", no User-Agent unless `user_agent` is set, and the body is passed on as
//   received (no decompression).
// - A header name that is not an HTTP token, or a header value (or User-Agent) holding a control
//   character (a byte below 0x20 other than tab, or 0x7F), fails the request before any byte
//   leaves: FailureKind::InvalidRequest. So does a URL that does not parse or is not http/https.
// - Every status is an answer, 100-599: the caller judges it. A client that counts status >= 400
//   as a failure (the blocking fallback) does so on top of this.
// - The body is read into memory up to `body_limit` bytes; a longer one (by Content-Length or as
//   it arrives) is FailureKind::TooLarge.
//
// Failure texts, exactly (<url> is the request's URL with secrets redacted, <detail> libcurl's
// own description, redacted the same way):
//   InvalidRequest  "invalid URL <url>: <detail>"
//                   "request to <url> not sent: header <name> holds a control character"
//                   "request to <url> not sent: invalid header name <name>"  (name redacted too)
//   Connect         "could not connect to <url>: <detail>"     (refused, unreachable, name lookup)
//   Tls             "TLS failure with <url>: <detail>"          (handshake, certificate, host name)
//   Timeout         "request to <url> timed out: <detail>"      (connect or total time-out)
//   Send            "could not send the request to <url>: <detail>"
//   Receive         "could not read the answer from <url>: <detail>"  (closed early, garbled)
//   TooLarge        "answer from <url> is larger than N bytes"
//   Internal        "could not set up the request to <url>: <detail>"
// Redaction: every "X-Plex-Token=" value (and "X-Plex-Token%3D" inside an encoded parameter) reads
// "<redacted>", and so does every occurrence of the value of an "X-Plex-Token" header and of each
// `Request::secrets` entry, raw or percent-encoded. The request itself is sent unchanged.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::http {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

inline constexpr std::size_t kDefaultBodyLimit = 256u * 1024 * 1024;

enum class Method { Get, Post, Put, Delete };

struct Request {
  Method method = Method::Get;
  std::string url;
  Headers headers;
  // Sent as is for Post and Put (Content-Type is the caller's header; none is added).
  std::string body;
  // None: no User-Agent line at all.
  std::optional<std::string> user_agent;
  // From the start until the answer's body is complete; zero: no limit.
  std::chrono::milliseconds timeout{0};
  // Establishing the connection (TCP and TLS); zero: libcurl's default (300 seconds).
  std::chrono::milliseconds connect_timeout{0};
  std::size_t body_limit = kDefaultBodyLimit;
  // Tests only: a PEM file of one more trusted certificate authority.
  std::string ca_file;
  // Values never to show in a failure text (besides the X-Plex-Token header's value).
  std::vector<std::string> secrets;
};

struct Response {
  int status = 0;
  Headers headers;  // of the final answer, in the order received, values trimmed
  std::string body;  // the bytes as received

  // The first header of that name (ASCII letter case ignored).
  std::optional<std::string_view> header(std::string_view name) const;
};

enum class FailureKind { InvalidRequest, Connect, Tls, Timeout, Send, Receive, TooLarge, Internal };

struct Failure {
  FailureKind kind;
  std::string text;  // already redacted
  // The status of an answer whose head arrived before the failure (a body cut short or too
  // large); 0 when no answer arrived.
  int status = 0;
};

// Sends one request and waits for the whole answer. Safe to call from several threads at once;
// calls share nothing.
std::expected<Response, Failure> perform(const Request& request);

// "200 OK", "401 Unauthorized", "299 <unknown status code>": a status as error texts write it.
std::string status_text(int status);

// What `perform` does to its failure texts, for callers that build texts of their own around a
// URL: the URL's token values, the given secrets and those the process holds read "<redacted>".
std::string redact_request_text(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace kestrova::http
