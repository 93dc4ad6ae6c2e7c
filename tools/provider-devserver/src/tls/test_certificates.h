#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>

namespace ferrowyn::devserver {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using UniqueX509 = std::unique_ptr<X509, X509Free>;
using UniquePkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A throw-away CA made at start and a server certificate for localhost and 127.0.0.1 signed by it.
// Both are short-lived EC P-256 certificates; nothing is written except what the caller stores.
struct TestCertificates {
  UniqueX509 ca_cert;
  UniquePkey ca_key;
  UniqueX509 server_cert;
  UniquePkey server_key;
  std::string ca_pem;
};

std::optional<TestCertificates> MakeTestCertificates(std::string& error);

}  // namespace ferrowyn::devserver
