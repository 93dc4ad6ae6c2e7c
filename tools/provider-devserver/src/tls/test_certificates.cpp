/*
 * Makes a self-signed CA and a server certificate signed by it, all in memory.
 * MakeTestCertificates creates both keys, then the CA, then the server certificate, because the
 * last step needs the CA's name, key identifier and private key. MakeCertificate serves both
 * cases, with a null issuer meaning self-signed. The first step that fails ends the work with a
 * reason in error, and the smart pointers release what was already made.
 */
#include "tools/provider-devserver/src/tls/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace ferrowyn::devserver {
namespace {

// Counted from now. With the start set one hour back, a certificate spans 49 hours.
constexpr long kValiditySeconds = 2L * 24 * 60 * 60;

UniquePkey MakeKey() { return UniquePkey(EVP_EC_gen("P-256")); }

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context lets OpenSSL work out values such as "hash" from the subject's key and "keyid"
  // from the issuer's certificate, so both must be filled in far enough before this call.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores its own copy, so this one is freed whether or not adding worked.
  X509_EXTENSION_free(ext);
  return ok;
}

bool SetRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return false;
  bytes[0] &= 0x7f;  // keep the serial positive
  BIGNUM* bn = BN_bin2bn(bytes, sizeof(bytes), nullptr);
  if (bn == nullptr) return false;
  // Writes into the serial number object the certificate already owns, so there is nothing to hand
  // over or free besides the BIGNUM.
  bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

UniqueX509 MakeCertificate(EVP_PKEY* subject_key, const char* common_name, X509* issuer_cert,
                           EVP_PKEY* issuer_key, bool is_ca) {
  UniqueX509 cert(X509_new());
  // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetRandomSerial(cert.get())) return nullptr;
  // Starting an hour ago lets a peer whose clock runs slightly behind accept the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);
  // The key has to be in place before the extensions, since the subject key identifier is a hash
  // of it.
  if (X509_set_pubkey(cert.get(), subject_key) != 1) return nullptr;
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Ferrowyn development"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // For the CA the issuer is the certificate itself, so its subject name must be complete before
  // it is copied as the issuer name.
  X509* issuer = issuer_cert != nullptr ? issuer_cert : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer)) != 1) return nullptr;

  bool ok = AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
  if (is_ca) {
    // pathlen:0 lets this CA sign end certificates but no further CA beneath it.
    ok = ok &&
         AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
         AddExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // keyid:always fails unless the issuer already carries a subject key identifier, which the CA
    // got when it was made. The alternative names below are what clients match against the host
    // they connect to.
    ok = ok && AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always") &&
         AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert.get(), issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }
  // Signing comes last because the signature covers every field and extension set above. X509_sign
  // returns the signature's size, and 0 on failure.
  if (!ok || X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return {};
  std::string pem;
  if (PEM_write_bio_X509(bio, cert) == 1) {
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied out before BIO_free.
    long length = BIO_get_mem_data(bio, &data);
    if (length > 0) pem.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return pem;
}

}  // namespace

std::optional<TestCertificates> MakeTestCertificates(std::string& error) {
  TestCertificates result;
  result.ca_key = MakeKey();
  result.server_key = MakeKey();
  if (!result.ca_key || !result.server_key) {
    error = "cannot generate EC keys";
    return std::nullopt;
  }
  result.ca_cert = MakeCertificate(result.ca_key.get(), "Ferrowyn throw-away test CA", nullptr,
                                   result.ca_key.get(), true);
  if (!result.ca_cert) {
    error = "cannot make the test CA certificate";
    return std::nullopt;
  }
  result.server_cert = MakeCertificate(result.server_key.get(), "localhost", result.ca_cert.get(),
                                       result.ca_key.get(), false);
  if (!result.server_cert) {
    error = "cannot make the server certificate";
    return std::nullopt;
  }
  result.ca_pem = ToPem(result.ca_cert.get());
  if (result.ca_pem.empty()) {
    error = "cannot encode the CA certificate";
    return std::nullopt;
  }
  return result;
}

}  // namespace ferrowyn::devserver
