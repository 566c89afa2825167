/*
 * Runs one HTTP request at a time over libcurl with a fresh handle and connection, and turns the
 * outcome into a Response or a classified Failure whose text has every known secret removed.
 * perform checks headers and URL before anything is sent, builds the header list, sets the
 * transfer options and lets on_body and on_header fill a Transfer that lives on perform's stack. A
 * body past the caller's limit stops the transfer and is reported as TooLarge. status_text turns a
 * status code into its reason phrase for messages.
 */
#include "core/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/secret_text.h"

namespace kestrova::http {
namespace {

// Deleters that release each libcurl object on every return path of perform.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

void init_curl_once() {
  static std::once_flag once;
  // call_once makes concurrent first requests run curl_global_init only once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // ASCII-only case folding; other bytes compare as they are, and texts of different lengths never
  // match.
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Tab is allowed inside header values; any other C0 byte and DEL is refused, which keeps CR and LF
// from starting a new header line.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool holds_control(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return is_control(static_cast<unsigned char>(c)); });
}

// RFC 9110 token characters.
bool is_token(std::string_view name) {
  // An empty name is no token.
  if (name.empty()) return false;
  return std::ranges::all_of(name, [](char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Only the end also drops CR and LF, since libcurl hands each header line with its line ending.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// State shared by perform and the two callbacks for one transfer: easy lets on_body query the
// announced length, sized makes that query happen once, and too_large tells perform that the write
// error came from the limit.
struct Transfer {
  CURL* easy = nullptr;
  Response response;
  std::size_t limit = 0;
  bool too_large = false;
  bool sized = false;
};

// At most this much is set aside for an announced body before its bytes arrive.
constexpr curl_off_t kLargestReserve = 64 << 20;

// libcurl's write callback, called any number of times per body with size*count bytes each.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (!transfer->sized) {
    // A large answer (a section of many megabytes) is held in one piece from the start rather than
    // copied each time it outgrows its buffer.
    transfer->sized = true;
    curl_off_t length = -1;
    // Known only when the server announced a length; -1 or 0 skips the reservation. Example: an
    // announced 200 MiB reserves 64 MiB and the string grows from there.
    if (curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
      transfer->response.body.reserve(static_cast<std::size_t>(std::min(length, kLargestReserve)));
    }
  }
  // Checked before appending, so the body never holds more than limit bytes. Example: limit 1000,
  // 900 held, 200 arriving: refused, and the transfer ends.
  if (transfer->response.body.size() + bytes > transfer->limit) {
    transfer->too_large = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  transfer->response.body.append(data, bytes);
  return bytes;
}

// Called once per header line, including the status line and the blank line that ends the headers;
// lines without a colon are ignored.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();  // a new answer begins (after a 1xx)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // The value keeps any colons after the first, as in "Name: a:b".
    transfer->response.headers.push_back(
        {std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
  }
  return size * count;
}

// Maps libcurl's code to the broad kind callers branch on; any code not listed counts as a failure
// while receiving.
FailureKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return FailureKind::InvalidRequest;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return FailureKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return FailureKind::Tls;
    case CURLE_SEND_ERROR:
      return FailureKind::Send;
    case CURLE_FILESIZE_EXCEEDED:
      return FailureKind::TooLarge;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_NOT_BUILT_IN:
      return FailureKind::Internal;
    default:
      return FailureKind::Receive;  // got nothing, partial answer, garbled answer, reset
  }
}

// Each text names the URL already stripped of secrets; TooLarge reports the limit in place of
// libcurl's detail.
std::string describe(FailureKind kind, const std::string& url, std::string_view detail, std::size_t limit) {
  std::string d(detail);
  switch (kind) {
    case FailureKind::InvalidRequest: return "invalid URL " + url + ": " + d;
    case FailureKind::Connect: return "could not connect to " + url + ": " + d;
    case FailureKind::Tls: return "TLS failure with " + url + ": " + d;
    case FailureKind::Timeout: return "request to " + url + " timed out: " + d;
    case FailureKind::Send: return "could not send the request to " + url + ": " + d;
    case FailureKind::Receive: return "could not read the answer from " + url + ": " + d;
    case FailureKind::TooLarge: return "answer from " + url + " is larger than " + std::to_string(limit) + " bytes";
    case FailureKind::Internal: return "could not set up the request to " + url + ": " + d;
  }
  return d;
}

}  // namespace

// The first match wins when a header repeats; the view points into this Response and goes stale
// when it changes or is destroyed.
std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equals_ignoring_case(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::string redact_request_text(std::string_view text, const std::vector<std::string>& secrets) {
  return redact_secrets(text, secrets);
}

// Redacted texts hide the request's own secrets plus the value of every header whose name matches
// the token header below, in any case.
std::expected<Response, Failure> perform(const Request& request) {
  std::vector<std::string> secrets = request.secrets;
  for (const auto& h : request.headers) {
    if (equals_ignoring_case(h.name, "X-Plex-Token")) secrets.push_back(h.value);
  }
  auto redact = [&](std::string_view text) { return redact_request_text(text, secrets); };
  // The URL itself may carry a secret, so only its redacted form is ever shown.
  const std::string shown_url = redact(request.url);
  auto failure = [&](FailureKind kind, std::string_view detail) {
    // The whole text is redacted again because detail, often libcurl's own error text, can quote
    // the raw URL.
    return std::unexpected(Failure{kind, redact(describe(kind, shown_url, detail, request.body_limit))});
  };

  // Nothing leaves before every header is known to be sendable.
  for (const auto& h : request.headers) {
    // Checked before libcurl sees anything: a bad name, or a CR or LF in a value, would otherwise
    // change the request's header lines.
    if (!is_token(h.name)) {
      return std::unexpected(Failure{FailureKind::InvalidRequest,
                                     redact("request to " + shown_url + " not sent: invalid header name " + h.name)});
    }
    if (holds_control(h.value)) {
      return std::unexpected(Failure{FailureKind::InvalidRequest, redact("request to " + shown_url + " not sent: header " +
                                                                         h.name + " holds a control character")});
    }
  }
  if (request.user_agent && holds_control(*request.user_agent)) {
    return std::unexpected(Failure{FailureKind::InvalidRequest,
                                   redact("request to " + shown_url + " not sent: header User-Agent holds a control character")});
  }

  init_curl_once();
  {
    // The URL is parsed on its own first, so a malformed URL or a scheme other than http or https
    // fails as InvalidRequest before a handle or connection exists.
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return failure(FailureKind::Internal, "out of memory");
    if (CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, request.url.c_str(), 0); code != CURLUE_OK) {
      return failure(FailureKind::InvalidRequest, curl_url_strerror(code));
    }
    char* scheme = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    // scheme starts null, so a failed get gives an empty text that the check below refuses.
    std::string lower = scheme ? scheme : "";
    curl_free(scheme);
    if (lower != "http" && lower != "https") return failure(FailureKind::InvalidRequest, "not an http or https URL");
  }

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return failure(FailureKind::Internal, "curl_easy_init failed");
  CURL* e = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> list;
  // On failure libcurl returns null and the old list stays owned here; on success the returned
  // head still leads to every earlier line, so the old pointer is released, not freed, before it
  // is taken.
  auto append = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return false;
    (void)list.release();
    list.reset(next);
    return true;
  };
  for (const auto& h : request.headers) {
    // "Name;" is libcurl's way to send a header with an empty value ("Name:" would remove it).
    if (!append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) {
      return failure(FailureKind::Internal, "out of memory");
    }
  }
  bool has_accept = std::ranges::any_of(request.headers, [](const Header& h) { return equals_ignoring_case(h.name, "Accept"); });
  // "Accept:" with nothing after the colon removes libcurl's default Accept header when the caller
  // set none of its own.
  if (!has_accept && !append("Accept:")) return failure(FailureKind::Internal, "out of memory");
  // "Expect:" removes the "Expect: 100-continue" libcurl may add to a body, so the body goes
  // without waiting for the server's go-ahead.
  if ((request.method == Method::Post || request.method == Method::Put) && !append("Expect:")) {
    return failure(FailureKind::Internal, "out of memory");
  }

  Transfer transfer;
  transfer.easy = e;
  transfer.limit = request.body_limit;
  // libcurl writes its detailed message here; zeroed so an empty buffer means it wrote none.
  char error_buffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which requests running on several threads
  // need.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // A new connection per request, closed afterwards: no connection is shared between requests or
  // threads.
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  // A redirect comes back to the caller as its 3xx Response rather than being followed.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Both the peer certificate and the host name are verified; ca_file, when given, names the CA
  // bundle to use.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, request.ca_file.c_str());
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  // Lets libcurl refuse an announced body over the limit before its bytes arrive
  // (CURLE_FILESIZE_EXCEEDED, then TooLarge); on_body guards bodies of unannounced length.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));
  if (request.user_agent) curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent->c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  // transfer outlives curl_easy_perform, so the pointer the callbacks get stays valid for the
  // whole transfer.
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
  switch (request.method) {
    case Method::Get:
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Post:
    case Method::Put:
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      // The size is set before the data so bytes after a NUL are sent too; libcurl reads
      // request.body in place, so it must stay unchanged until perform returns.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
      // PUT is a POST with its method word changed, so the body options above still apply.
      if (request.method == Method::Put) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
      break;
    case Method::Delete:
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
  }

  CURLcode code = curl_easy_perform(e);
  long status = 0;
  // Read even on failure, so a Failure can carry the status of an answer that came in part (0 when
  // none came).
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) {
    // libcurl's specific message is preferred over the generic text for the code.
    std::string_view detail = error_buffer[0] != '\0' ? std::string_view(error_buffer) : curl_easy_strerror(code);
    // A 0 from on_body is a write error to libcurl; too_large tells that case apart as TooLarge.
    auto failed = failure(transfer.too_large ? FailureKind::TooLarge : kind_of(code), detail);
    failed.error().status = static_cast<int>(status);
    return failed;
  }
  // Any status, 4xx and 5xx included, is a Response; only transport failures become a Failure.
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

// The code with its reason phrase, as "404 Not Found"; a code not listed reads "599 <unknown
// status code>".
std::string status_text(int status) {
  const char* reason = nullptr;
  switch (status) {
    case 100: reason = "Continue"; break;
    case 101: reason = "Switching Protocols"; break;
    case 102: reason = "Processing"; break;
    case 103: reason = "Early Hints"; break;
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 202: reason = "Accepted"; break;
    case 203: reason = "Non-Authoritative Information"; break;
    case 204: reason = "No Content"; break;
    case 205: reason = "Reset Content"; break;
    case 206: reason = "Partial Content"; break;
    case 207: reason = "Multi-Status"; break;
    case 208: reason = "Already Reported"; break;
    case 226: reason = "IM Used"; break;
    case 300: reason = "Multiple Choices"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 305: reason = "Use Proxy"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 402: reason = "Payment Required"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 406: reason = "Not Acceptable"; break;
    case 407: reason = "Proxy Authentication Required"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 410: reason = "Gone"; break;
    case 411: reason = "Length Required"; break;
    case 412: reason = "Precondition Failed"; break;
    case 413: reason = "Payload Too Large"; break;
    case 414: reason = "URI Too Long"; break;
    case 415: reason = "Unsupported Media Type"; break;
    case 416: reason = "Range Not Satisfiable"; break;
    case 417: reason = "Expectation Failed"; break;
    case 418: reason = "I'm a teapot"; break;
    case 421: reason = "Misdirected Request"; break;
    case 422: reason = "Unprocessable Entity"; break;
    case 423: reason = "Locked"; break;
    case 424: reason = "Failed Dependency"; break;
    case 426: reason = "Upgrade Required"; break;
    case 428: reason = "Precondition Required"; break;
    case 429: reason = "Too Many Requests"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 451: reason = "Unavailable For Legal Reasons"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    case 505: reason = "HTTP Version Not Supported"; break;
    case 506: reason = "Variant Also Negotiates"; break;
    case 507: reason = "Insufficient Storage"; break;
    case 508: reason = "Loop Detected"; break;
    case 510: reason = "Not Extended"; break;
    case 511: reason = "Network Authentication Required"; break;
    default: break;
  }
  std::string digits = std::to_string(status);
  return digits + " " + (reason ? reason : "<unknown status code>");
}

}  // namespace kestrova::http
