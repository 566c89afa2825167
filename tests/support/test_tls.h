#pragma once
// Certificates for TLS tests, made when the test runs: a certificate authority of its own and a
// server certificate it signed, for 127.0.0.1 and "localhost" unless told otherwise. Hand
// `ca_file()` to the HTTP client (Request::ca_file) and `certificate_file()` / `key_file()` to a
// test server (RawHttpServer below, or cpp-httplib's SSLServer: the test target defines
// CPPHTTPLIB_OPENSSL_SUPPORT and links OpenSSL).
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestrova::testing {

class TestCertificates {
 public:
  // `ip_names` and `dns_names` go into the server certificate's subject alternative names.
  explicit TestCertificates(std::vector<std::string> ip_names = {"127.0.0.1"},
                            std::vector<std::string> dns_names = {"localhost"});
  std::string ca_file() const { return (dir_.path() / "ca.pem").string(); }
  std::string certificate_file() const { return (dir_.path() / "server.pem").string(); }
  std::string key_file() const { return (dir_.path() / "server.key").string(); }

 private:
  TempDir dir_;
};

}  // namespace kestrova::testing
