/*
 * Records each request, then answers through the responder if one is set and otherwise with the
 * stored result; one mutex guards all of it.
 */
#include "native/platform/fakes/fake_https_client.h"

namespace ferrowyn {

OsResult<uint32_t> FakeHttpsClient::HttpsGetViaProxy(const HttpsProxyRequest& request) {
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!responder_) {
      return result_;
    }
    // Copied so that it can run after the lock is dropped; a responder that calls this object's
    // setters would otherwise deadlock on mutex_.
    responder = responder_;
  }
  return responder(request);
}

void FakeHttpsClient::SetResult(OsResult<uint32_t> result) {
  std::lock_guard lock(mutex_);
  result_ = std::move(result);
}

void FakeHttpsClient::SetResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<HttpsProxyRequest> FakeHttpsClient::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string FakeHttpsClient::MissingPart() {
  std::lock_guard lock(mutex_);
  return missing_part_;
}

void FakeHttpsClient::SetMissingPart(std::string missing) {
  std::lock_guard lock(mutex_);
  missing_part_ = std::move(missing);
}

}  // namespace ferrowyn
