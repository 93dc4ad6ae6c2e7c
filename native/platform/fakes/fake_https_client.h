#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "native/platform/https_client.h"

namespace ferrowyn {

// Answers every request with a scripted status or error (default: status 204) and records the
// requests. Thread-safe; the responder runs on the caller's thread without the lock held.
class FakeHttpsClient : public HttpsClient {
 public:
  using Responder = std::function<OsResult<uint32_t>(const HttpsProxyRequest&)>;

  OsResult<uint32_t> HttpsGetViaProxy(const HttpsProxyRequest& request) override;

  void SetResult(OsResult<uint32_t> result);
  // Decides each answer (for results that change between calls, or side effects such as ending
  // a fake process during the request); replaces SetResult's value while set.
  void SetResponder(Responder responder);
  std::vector<HttpsProxyRequest> requests();
  // What MissingPart() reports (empty by default).
  std::string MissingPart() override;
  void SetMissingPart(std::string missing);

 private:
  std::mutex mutex_;
  OsResult<uint32_t> result_ = OsResult<uint32_t>::Ok(204);
  Responder responder_;
  std::vector<HttpsProxyRequest> requests_;
  std::string missing_part_;
};

}  // namespace ferrowyn
