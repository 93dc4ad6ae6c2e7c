#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <coroutine>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "ui/core/time/clock.h"

namespace ferrowyn::ui {

struct HttpRequest {
  QByteArray method;
  QUrl url;
  QList<std::pair<QByteArray, QByteArray>> headers;
  std::optional<QByteArray> body;
  // When set, an answer whose body grows past this many bytes is aborted while it arrives and
  // fails with HttpBodyTooLargeError; nothing past the cap is kept.
  std::optional<qint64> maxBodyBytes = std::nullopt;

  // A JSON body in the members' own order, with its Content-Type header.
  static HttpRequest json(QByteArray method, QUrl url, const nlohmann::ordered_json& body);
  HttpRequest&& withBearer(const QString& accessToken) &&;
};

struct HttpResponse {
  int status = 0;
  QByteArray body;
};

// The HTTP client of one repository. Redirects are not followed (a 3xx is an answer like any
// other, and a bearer token never travels to another host), the system proxy is not used, and
// every exchange has a total deadline measured on the injected clock: an exchange still running
// then is aborted and fails with HttpTimeoutError, even while data is still trickling in. An
// exchange without any HTTP answer fails with HttpTransportError. Destroying the client ends its
// running exchanges with OperationCancelled, seen by their awaiters on a later turn.
class HttpClient {
 public:
  HttpClient(Clock& clock, std::chrono::milliseconds deadline);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  QCoro::Task<HttpResponse> send(HttpRequest request);
  // Aborts every running exchange; later sends fail with HttpTransportError.
  void close();

  std::chrono::milliseconds deadline() const { return _deadline; }

  // One running exchange, shared by its coroutine and the client.
  struct Exchange {
    QPointer<QNetworkReply> reply;
    std::coroutine_handle<> waiter;
    bool cancelled = false;
  };

 private:
  Clock& _clock;
  std::chrono::milliseconds _deadline;
  QNetworkAccessManager _manager;
  bool _closed = false;
  std::vector<std::weak_ptr<Exchange>> _exchanges;
};

}  // namespace ferrowyn::ui
