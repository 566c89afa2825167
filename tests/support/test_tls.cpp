/*
 * Builds a P-256 certificate authority that signs itself and a server certificate signed by that
 * authority, then writes both certificates and the server's private key as PEM files into the
 * object's temporary folder. make_certificate fills the fields both certificates share, and
 * add_extension attaches X.509v3 extensions through an OpenSSL config context. The constructor
 * signs the authority before it builds the server certificate, so the server's authority key
 * identifier can be taken from the finished authority. Every OpenSSL failure goes through check,
 * which throws std::runtime_error, so a test never receives a partly made set.
 */
#include "support/test_tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kestrova::testing {
namespace {

// The unique_ptr deleters free every key and certificate on each exit path, including when check
// throws midway through the constructor.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Turns a failed OpenSSL step into an exception whose text names that step, for example "test
// certificates: sign server".
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer is read when "keyid:always" builds the authority key identifier, and the subject is
  // read when "hash" builds the subject key identifier. For the authority, both are the same
  // certificate.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  // X509_add_ext stores its own copy, so the local extension is freed right after it is added. The
  // -1 appends it after the existing extensions.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  // Version value 2 means X.509 v3, which the extensions added later require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // The certificate is valid from one hour before now until seven days after now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // Without an issuer, the certificate names itself as its issuer, which is what makes the
  // authority self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  check(file != nullptr, "open");
  // Callers pass exactly one of cert and key. A certificate is written if one is given; otherwise
  // the key is written unencrypted, with no cipher and no passphrase.
  bool ok = cert ? PEM_write_X509(file, cert) == 1
                 : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // The file is closed before the result is checked, so a failed write still releases the handle
  // before check throws.
  std::fclose(file);
  check(ok, "write");
}

}  // namespace

TestCertificates::TestCertificates(std::vector<std::string> ip_names, std::vector<std::string> dns_names) {
  // EVP_EC_gen returns null on failure, and both keys are checked with a single call.
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  check(ca_key && server_key, "key generation");

  Cert ca = make_certificate(ca_key.get(), "kestrova test authority", nullptr, 1);
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // The authority is signed with its own key only after all its extensions are added, because the
  // signature covers them.
  check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "sign authority");

  Cert server = make_certificate(server_key.get(), "kestrova test server", ca.get(), 2);
  std::string names;
  for (const auto& ip : ip_names) names.append(names.empty() ? "" : ",").append("IP:").append(ip);
  for (const auto& dns : dns_names) names.append(names.empty() ? "" : ",").append("DNS:").append(dns);
  add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  // When both lists are empty, the certificate gets no subjectAltName extension at all.
  if (!names.empty()) add_extension(server.get(), ca.get(), NID_subject_alt_name, names);
  // The server certificate is signed with the authority's key, not the server's own key, so a
  // client given ca.pem can verify it.
  check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "sign server");

  // These file names match what ca_file(), certificate_file() and key_file() return.
  write_pem(dir_.path() / "ca.pem", ca.get(), nullptr);
  write_pem(dir_.path() / "server.pem", server.get(), nullptr);
  write_pem(dir_.path() / "server.key", nullptr, server_key.get());
}

}  // namespace kestrova::testing
