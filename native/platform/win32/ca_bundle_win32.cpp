#include "native/platform/win32/ca_bundle_win32.h"

// The TLS check flags.
#include <winhttp.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "native/platform/durable_file.h"

namespace ferrowyn {
namespace {

// Far above any real root bundle; a larger file is not one.
constexpr size_t kMaxBundleBytes = 4 * 1024 * 1024;
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

bool AddPemBlock(HCERTSTORE store, std::string_view block) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return false;
  }
  std::vector<BYTE> der(size);
  return CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
         CertAddEncodedCertificateToStore(store, kEncoding, der.data(), size,
                                          CERT_STORE_ADD_USE_EXISTING, nullptr);
}

class ScopedChain {
 public:
  ScopedChain() = default;
  ScopedChain(const ScopedChain&) = delete;
  ScopedChain& operator=(const ScopedChain&) = delete;
  ~ScopedChain() {
    if (chain_ != nullptr) CertFreeCertificateChain(chain_);
  }
  PCCERT_CHAIN_CONTEXT* out() { return &chain_; }
  PCCERT_CHAIN_CONTEXT get() const { return chain_; }

 private:
  PCCERT_CHAIN_CONTEXT chain_ = nullptr;
};

// Whether store holds this very certificate, byte for byte (a look-up by issuer and serial
// number would take a look-alike with another key).
bool HoldsExactly(HCERTSTORE store, PCCERT_CONTEXT wanted) {
  PCCERT_CONTEXT candidate = nullptr;
  while ((candidate = CertEnumCertificatesInStore(store, candidate)) != nullptr) {
    if (candidate->cbCertEncoded == wanted->cbCertEncoded &&
        std::memcmp(candidate->pbCertEncoded, wanted->pbCertEncoded, wanted->cbCertEncoded) == 0) {
      CertFreeCertificateContext(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace

ScopedCertStore LoadPemCertificates(const std::string& path) {
  const OsResult<std::string> pem = SystemDurableFile().Read(path, kMaxBundleBytes);
  if (!pem) return {};
  ScopedCertStore store(
      CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store) return {};
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  const std::string_view text = *pem;
  size_t count = 0;
  for (size_t begin = text.find(kBegin); begin != std::string_view::npos;
       begin = text.find(kBegin, begin)) {
    const size_t end = text.find(kEnd, begin);
    if (end == std::string_view::npos) return {};
    if (!AddPemBlock(store.get(), text.substr(begin, end + kEnd.size() - begin))) return {};
    ++count;
    begin = end + kEnd.size();
  }
  if (count == 0) return {};
  return store;
}

bool ServerCertificateTrusted(PCCERT_CONTEXT certificate, HCERTSTORE roots,
                              const std::wstring& host) {
  // The chain is built from what the server sent plus the bundle. Wine has no chain engine with
  // exclusive roots, so the system's engine builds it and the root is then checked against the
  // bundle; the system's own trust in that root plays no part.
  ScopedCertStore candidates(
      CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!candidates || !CertAddStoreToCollection(candidates.get(), roots, 0, 0) ||
      (certificate->hCertStore != nullptr &&
       !CertAddStoreToCollection(candidates.get(), certificate->hCertStore, 0, 0))) {
    return false;
  }
  // A certificate that limits its uses must allow server authentication.
  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {server_auth};
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof chain_para;
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  ScopedChain chain;
  // Issuers come from these stores only, never fetched from the network.
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, candidates.get(), &chain_para,
                               CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, chain.out())) {
    return false;
  }
  // One complete chain whose only fault may be a root the system does not know.
  if (chain.get()->cChain != 1 ||
      (chain.get()->TrustStatus.dwErrorStatus & ~DWORD{CERT_TRUST_IS_UNTRUSTED_ROOT}) != 0) {
    return false;
  }
  const CERT_SIMPLE_CHAIN& simple = *chain.get()->rgpChain[0];
  if (simple.cElement == 0 ||
      !HoldsExactly(roots, simple.rgpElement[simple.cElement - 1]->pCertContext)) {
    return false;
  }

  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;  // the root is the bundle's, checked above
  std::wstring name = host;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status) &&
         status.dwError == 0;
}

}  // namespace ferrowyn
