#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "ui/core/network/http_client.h"
#include "ui/core/time/clock.h"

namespace ferrowyn::ui {

// Every API exchange, request and whole response, ends within this time.
inline constexpr std::chrono::seconds kApiDeadline{15};

// One call of the API: a path below the base URL, an optional JSON body (sent in its members'
// order, with "Content-Type: application/json") and, for signed-in calls, the access token
// (sent as "Authorization: Bearer <token>").
struct ApiRequest {
  QByteArray method;
  QString path;
  std::optional<nlohmann::ordered_json> body;
  std::optional<QString> accessToken;

  static ApiRequest get(QString path);
  static ApiRequest post(QString path);
  static ApiRequest post(QString path, nlohmann::ordered_json body);
  ApiRequest&& withBearer(QString token) &&;
};

// The one way a repository calls the API. A repository owns one ApiClient and words its
// failures with ui/core/network/api_failures.h; it writes no catch ladder of its own.
//
//   // Envelope rules applied: the decoded 2xx body, or the AppException for the status
//   // (401/403 as unauthorized with statusCode(), which a caller renewing a session tests).
//   Json decoded = co_await _api.fetch(ApiRequest::get("/api/v1/referrals").withBearer(token),
//                                      "读取邀请奖励");
//
//   // Time-outs and transport failures worded for this repository; AppExceptions pass as they
//   // are, and so does everything thrown while converting the payload inside the operation.
//   co_return co_await reportingFailures(kCountryFailures, _loadCountries());
//
//   // A repository that maps statuses itself takes the raw answer and applies decode() to the
//   // statuses it leaves to the envelope rules.
//   HttpResponse answer = co_await reportingFailures(kIssueFailures, _api.send(request));
//   if (answer.status == 402) throw ...;
//   Json decoded = ApiClient::decode(answer, "issuing your config");
//
// Redirects are not followed and the bearer token never leaves for another host (see
// HttpClient). When the client is destroyed with an exchange running, its awaiter sees
// OperationCancelled on a later turn; nothing resumes inside the destructor.
class ApiClient {
 public:
  // baseUrl: scheme and host without a trailing "/"; a request's path is appended as text.
  ApiClient(Clock& clock, QString baseUrl, std::chrono::milliseconds deadline = kApiDeadline);

  // The answer, whatever its status. Fails with HttpTimeoutError, HttpTransportError or
  // OperationCancelled.
  QCoro::Task<HttpResponse> send(ApiRequest request);
  // send(), then decode() with the action phrase ("signing in").
  QCoro::Task<nlohmann::ordered_json> fetch(ApiRequest request, QString action);
  // The envelope rules for an answer already received: the decoded 2xx body or the
  // AppException for its status.
  static nlohmann::ordered_json decode(const HttpResponse& response, const QString& action);

  // Aborts the running exchanges; later calls fail with HttpTransportError.
  void close();

 private:
  HttpClient _http;
  QString _baseUrl;
};

}  // namespace ferrowyn::ui
