/*
 * Maps libcurl's many transfer errors onto the few WinHTTP numbers that HttpsClient promises, so
 * callers handle one set of errors on both platforms. It is a pure switch with no state.
 */
#include "native/platform/linux/curl_errors_linux.h"

#include "native/platform/win_errors.h"

namespace ferrowyn {

uint32_t WinHttpErrorFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return win::kWinHttpTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return win::kWinHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return win::kWinHttpCannotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return win::kWinHttpSecureFailure;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return win::kWinHttpConnectionError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return win::kWinHttpInvalidServerResponse;
    case CURLE_OUT_OF_MEMORY:
      return win::kNotEnoughMemory;
    // CURLE_OK and CURLE_WRITE_ERROR land here too. CurlHttpsGet passes them on only when no
    // usable status arrived, so even a transfer that curl calls complete is then reported as a
    // failure.
    default:
      return win::kWinHttpInternalError;
  }
}

}  // namespace ferrowyn
