#pragma once

#include <cstdint>
#include <string>

#include "native/platform/os_result.h"

namespace ferrowyn {

struct HttpsProxyRequest {
  std::string host;       // target host name, resolved by the proxy
  uint16_t port = 443;
  std::string path = "/";
  uint16_t proxy_port = 0;  // an HTTP proxy on 127.0.0.1, reached with CONNECT
  std::string user_agent;
  std::string ca_bundle_path;  // PEM file of trusted roots; empty = the system's store
  uint32_t phase_timeout_ms = 3000;
};

// One HTTPS GET tunnelled through a local HTTP proxy. No redirect is followed, no cookie is
// kept or sent, no credentials are offered; the body is not read. Blocks the caller; each phase
// (connecting through the proxy and the TLS handshake, sending, receiving) is limited to
// phase_timeout_ms. Thread-safe.
class HttpsClient {
 public:
  virtual ~HttpsClient() = default;

  // The response's status code (a redirect comes back as its 3xx status; a proxy that refuses
  // the tunnel gives the proxy's status). Failures carry WinHTTP error numbers:
  // kWinHttpTimeout (a phase ran out of time), kWinHttpNameNotResolved, kWinHttpCannotConnect
  // (the proxy refused or is absent), kWinHttpSecureFailure (TLS or certificate),
  // kWinHttpConnectionError (sending or receiving broke off), kWinHttpInvalidServerResponse,
  // kWinHttpInternalError (the client could not run the request at all).
  virtual OsResult<uint32_t> HttpsGetViaProxy(const HttpsProxyRequest& request) = 0;

  // What of the installation this client lacks to make any request, in a few words for an
  // error's details (its requests then fail with kWinHttpInternalError); empty when nothing is
  // missing. Only the Linux client can lack a part: its helper program beside this program.
  virtual std::string MissingPart() { return {}; }
};

// The real client (libcurl on Linux, WinHTTP on Windows). One shared instance.
HttpsClient& SystemHttpsClient();

}  // namespace ferrowyn
