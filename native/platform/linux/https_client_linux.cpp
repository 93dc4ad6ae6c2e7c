#include <curl/curl.h>

#include <memory>

#include "native/platform/https_client.h"
#include "native/platform/linux/curl_errors_linux.h"
#include "native/platform/shared_library.h"

namespace ferrowyn {
namespace {

// libcurl and the twenty libraries below it are loaded at the first request, not at every
// program start: the runner's window and the service start without them.
struct Curl {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* handle);
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
};

template <typename Function>
bool Bind(const SharedLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.Symbol(name));
  return function != nullptr;
}

// The loaded library, initialised once; nullptr when it cannot be loaded.
const Curl* LoadCurl() {
  static const Curl* loaded = [] () -> const Curl* {
    auto library = LoadSharedLibrary("libcurl.so.4");
    if (!library) return nullptr;
    static Curl curl;
    const SharedLibrary& so = **library;  // stays mapped after the object goes
    if (!Bind(so, "curl_global_init", curl.global_init) ||
        !Bind(so, "curl_easy_init", curl.easy_init) ||
        !Bind(so, "curl_easy_cleanup", curl.easy_cleanup) ||
        !Bind(so, "curl_easy_setopt", curl.easy_setopt) ||
        !Bind(so, "curl_easy_perform", curl.easy_perform) ||
        !Bind(so, "curl_easy_getinfo", curl.easy_getinfo)) {
      return nullptr;
    }
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return &curl;
  }();
  return loaded;
}

// Stops at the first body byte: only the status line and headers are wanted.
size_t RefuseBody(char*, size_t, size_t, void*) { return 0; }

class CurlHttpsClient : public HttpsClient {
 public:
  OsResult<uint32_t> HttpsGetViaProxy(const HttpsProxyRequest& request) override {
    using Result = OsResult<uint32_t>;
    const Curl* api = LoadCurl();
    if (api == nullptr) return Result::Fail(win::kWinHttpInternalError);

    std::unique_ptr<CURL, void (*)(CURL*)> curl(api->easy_init(), api->easy_cleanup);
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

    api->easy_setopt(handle, CURLOPT_URL, url.c_str());
    api->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    api->easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    api->easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
    // Our proxy, whatever no_proxy in the environment says.
    api->easy_setopt(handle, CURLOPT_NOPROXY, "");
    api->easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    api->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
    api->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, phase_ms);
    api->easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stall_s);
    // Connect, send and receive each get a phase; this bounds the whole request.
    api->easy_setopt(handle, CURLOPT_TIMEOUT_MS, 3 * phase_ms);
    api->easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_bundle_path.empty()) {
      api->easy_setopt(handle, CURLOPT_CAINFO, request.ca_bundle_path.c_str());
    }
    api->easy_setopt(handle, CURLOPT_WRITEFUNCTION, RefuseBody);

    const CURLcode code = api->easy_perform(handle);
    long status = 0;
    api->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if ((code == CURLE_OK || code == CURLE_WRITE_ERROR) && status > 0) {
      return Result::Ok(static_cast<uint32_t>(status));
    }
    long proxy_status = 0;
    api->easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
    if (proxy_status >= 300) {
      // The proxy answered the tunnel request itself, as WinHTTP reports it.
      return Result::Ok(static_cast<uint32_t>(proxy_status));
    }
    return Result::Fail(WinHttpErrorFromCurl(code));
  }
};

}  // namespace

HttpsClient& SystemHttpsClient() {
  static CurlHttpsClient client;
  return client;
}

}  // namespace ferrowyn
