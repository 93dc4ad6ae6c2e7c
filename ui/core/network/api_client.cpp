/*
 * Turns an ApiRequest into an HTTP exchange and its answer into JSON. fetch() chains the two
 * halves: send() yields the raw answer, then decode() returns the body or throws for the status.
 * Nothing is caught here, so errors from either half reach the awaiting caller unchanged.
 */
#include "ui/core/network/api_client.h"

#include <utility>

#include "ui/core/network/api_envelope.h"
#include "ui/core/network/api_url.h"

namespace ferrowyn::ui {

ApiRequest ApiRequest::get(QString path) {
  return ApiRequest{"GET", std::move(path), std::nullopt, std::nullopt};
}

ApiRequest ApiRequest::post(QString path) {
  return ApiRequest{"POST", std::move(path), std::nullopt, std::nullopt};
}

ApiRequest ApiRequest::post(QString path, nlohmann::ordered_json body) {
  return ApiRequest{"POST", std::move(path), std::move(body), std::nullopt};
}

// Returns a reference to the same object, so a temporary must be consumed within the expression
// that created it.
ApiRequest&& ApiRequest::withBearer(QString token) && {
  accessToken = std::move(token);
  return std::move(*this);
}

ApiClient::ApiClient(Clock& clock, QString baseUrl, std::chrono::milliseconds deadline)
    : _http(clock, deadline), _baseUrl(std::move(baseUrl)) {}

QCoro::Task<HttpResponse> ApiClient::send(ApiRequest request) {
  const QUrl url = apiUrl(_baseUrl, request.path);
  // The optional decides, not its content: even an empty JSON object is sent as a body with its
  // Content-Type.
  HttpRequest http = request.body ? HttpRequest::json(request.method, url, *request.body)
                                  : HttpRequest{request.method, url, {}, std::nullopt};
  if (request.accessToken) http = std::move(http).withBearer(*request.accessToken);
  return _http.send(std::move(http));
}

QCoro::Task<nlohmann::ordered_json> ApiClient::fetch(ApiRequest request, QString action) {
  const HttpResponse answer = co_await send(std::move(request));
  co_return decode(answer, action);
}

nlohmann::ordered_json ApiClient::decode(const HttpResponse& response, const QString& action) {
  return ApiEnvelope::ensureSuccess(response.status, response.body.toStdString(), action);
}

void ApiClient::close() { _http.close(); }

}  // namespace ferrowyn::ui
