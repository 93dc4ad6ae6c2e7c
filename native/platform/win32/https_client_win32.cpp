/*
 * Sends one HTTPS GET through a proxy on the local machine and returns the numeric status of the
 * answer. Session, connection and request handles are opened in that order and, being scoped,
 * closed in reverse on every return path. With a CA bundle the server's chain is judged against
 * the bundle's roots between sending the request and receiving the response; without one WinHTTP's
 * own check decides.
 */
#include <windows.h>
// winhttp.h needs the types of windows.h first.
#include <winhttp.h>

#include <string>
#include <utility>

#include "native/platform/https_client.h"
#include "native/platform/win32/ca_bundle_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// Owns one WinHTTP handle, which may be null after a failed open. Copying is disabled so that no
// handle is closed twice.
class ScopedInternet {
 public:
  explicit ScopedInternet(HINTERNET handle) : handle_(handle) {}
  ScopedInternet(const ScopedInternet&) = delete;
  ScopedInternet& operator=(const ScopedInternet&) = delete;
  ~ScopedInternet() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// The certificate the server presented on the request's connection, with the intermediates it
// sent in its store.
class ServerCertificate {
 public:
  explicit ServerCertificate(HINTERNET request) {
    DWORD size = sizeof certificate_;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate_, &size)) {
      // Null marks that no certificate was available; the caller tests for it, and the destructor
      // then frees nothing.
      certificate_ = nullptr;
    }
  }
  ServerCertificate(const ServerCertificate&) = delete;
  ServerCertificate& operator=(const ServerCertificate&) = delete;
  ~ServerCertificate() {
    if (certificate_ != nullptr) CertFreeCertificateContext(certificate_);
  }
  PCCERT_CONTEXT get() const { return certificate_; }

 private:
  PCCERT_CONTEXT certificate_ = nullptr;
};

class WinHttpClient final : public HttpsClient {
 public:
  OsResult<uint32_t> HttpsGetViaProxy(const HttpsProxyRequest& request) override {
    using Result = OsResult<uint32_t>;
    // Stays empty when no bundle is configured, and that emptiness is what later leaves WinHTTP's
    // own authority check switched on.
    ScopedCertStore roots;
    if (!request.ca_bundle_path.empty()) {
      roots = LoadPemCertificates(request.ca_bundle_path);
      // A bundle that was asked for but cannot be loaded fails the request instead of falling back
      // to the system's roots.
      if (!roots) return Result::Fail(win::kWinHttpSecureFailure);
    }
    const std::wstring host = Widen(request.host);
    const std::wstring proxy = L"127.0.0.1:" + std::to_wstring(request.proxy_port);
    // No bypass list is given, so no host is exempted from the proxy.
    ScopedInternet session(WinHttpOpen(Widen(request.user_agent).c_str(),
                                       WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return Result::Fail(GetLastError());
    const int phase = static_cast<int>(request.phase_timeout_ms);
    // The same limit applies separately to name resolution, connecting, sending and receiving, so
    // with 5000 the whole call can last longer than 5 seconds.
    if (!WinHttpSetTimeouts(session.get(), phase, phase, phase, phase)) {
      return Result::Fail(GetLastError());
    }
    // This only creates a handle for host and port; network traffic starts with
    // WinHttpSendRequest.
    ScopedInternet connection(WinHttpConnect(session.get(), host.c_str(), request.port, 0));
    if (!connection) return Result::Fail(GetLastError());
    ScopedInternet get(WinHttpOpenRequest(connection.get(), L"GET", Widen(request.path).c_str(),
                                          nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          WINHTTP_FLAG_SECURE));
    if (!get) return Result::Fail(GetLastError());
    // A redirect comes back as its own status; no cookie is kept, no credential offered.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    DWORD no_cookies = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    DWORD no_logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    // These options must be in place before the request is sent, and if one cannot be set the
    // request is not sent at all.
    if (!WinHttpSetOption(get.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never) ||
        !WinHttpSetOption(get.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies,
                          sizeof no_cookies) ||
        !WinHttpSetOption(get.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &no_logon, sizeof no_logon)) {
      return Result::Fail(GetLastError());
    }
    if (roots) {
      // WinHTTP knows only the system's roots. It skips its unknown-authority check for this
      // request alone (every other check stays), and the chain is verified below against
      // exactly the bundle's roots before any answer is read.
      DWORD unknown_ca = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      if (!WinHttpSetOption(get.get(), WINHTTP_OPTION_SECURITY_FLAGS, &unknown_ca,
                            sizeof unknown_ca)) {
        return Result::Fail(GetLastError());
      }
    }
    if (!WinHttpSendRequest(get.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0)) {
      return Result::Fail(GetLastError());
    }
    if (roots) {
      // The certificate can be queried only after the send, because the TLS handshake takes place
      // there. A missing certificate counts as an untrusted one.
      const ServerCertificate certificate(get.get());
      if (certificate.get() == nullptr ||
          !ServerCertificateTrusted(certificate.get(), roots.get(), host)) {
        return Result::Fail(win::kWinHttpSecureFailure);
      }
    }
    if (!WinHttpReceiveResponse(get.get(), nullptr)) return Result::Fail(GetLastError());
    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag makes WinHTTP store a DWORD instead of text, which is why a four-byte status
    // is enough.
    if (!WinHttpQueryHeaders(get.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return Result::Fail(win::kWinHttpInvalidServerResponse);
    }
    // Any status is a success at this level: a 404 or a 302 comes back as Ok with that number, and
    // judging it is left to the caller.
    return Result::Ok(status);
  }
};

}  // namespace

HttpsClient& SystemHttpsClient() {
  static WinHttpClient client;
  return client;
}

}  // namespace ferrowyn
