#include "native/platform/linux/curl_https_get_linux.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "native/platform/linux/curl_errors_linux.h"

namespace ferrowyn {
namespace {

// Stops at the first body byte: only the status line and headers are wanted.
size_t RefuseBody(char*, size_t, size_t, void*) { return 0; }

}  // namespace

OsResult<uint32_t> CurlHttpsGet(const HttpsProxyRequest& request) {
  using Result = OsResult<uint32_t>;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    return Result::Fail(win::kNotEnoughMemory);
  }
  CURL* handle = curl.get();
  const std::string url =
      "https://" + request.host + ":" + std::to_string(request.port) + request.path;
  const std::string proxy = "http://127.0.0.1:" + std::to_string(request.proxy_port);
  const long phase_ms = static_cast<long>(request.phase_timeout_ms);
  // curl measures stalls in whole seconds; round up so a phase is never cut short.
  const long stall_s = (phase_ms + 999) / 1000;

  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
  // Our proxy, whatever no_proxy in the environment says.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, phase_ms);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stall_s);
  // Connect, send and receive each get a phase; this bounds the whole request.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 3 * phase_ms);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_bundle_path.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_bundle_path.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, RefuseBody);

  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if ((code == CURLE_OK || code == CURLE_WRITE_ERROR) && status > 0) {
    return Result::Ok(static_cast<uint32_t>(status));
  }
  long proxy_status = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
  if (proxy_status >= 300) {
    // The proxy answered the tunnel request itself, as WinHTTP reports it.
    return Result::Ok(static_cast<uint32_t>(proxy_status));
  }
  return Result::Fail(WinHttpErrorFromCurl(code));
}

}  // namespace ferrowyn
