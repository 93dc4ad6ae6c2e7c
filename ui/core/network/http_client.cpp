#include "ui/core/network/http_client.h"

#include <QBuffer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <coroutine>
#include <memory>

#include "ui/core/async/next_turn.h"
#include "ui/core/async/operation_cancelled.h"
#include "ui/core/network/http_errors.h"

namespace ferrowyn::ui {
namespace {

// Resumes the awaiting coroutine when the reply finishes, or on a later turn when the client is
// destroyed first (the exchange is then marked cancelled). It holds a plain pointer and never
// throws: a throwing await_resume on a temporary with members that need destroying is
// miscompiled by g++ 12 (destroyed twice).
struct ReplyFinished {
  HttpClient::Exchange* exchange;
  bool await_ready() const noexcept { return exchange->reply->isFinished(); }
  void await_suspend(std::coroutine_handle<> handle) const {
    exchange->waiter = handle;
    QObject::connect(
        exchange->reply, &QNetworkReply::finished, exchange->reply, [handle] { handle.resume(); },
        Qt::SingleShotConnection);
  }
  void await_resume() const noexcept {}
};

bool isTransportError(QNetworkReply::NetworkError error) {
  // Qt groups its codes: 1-99 network layer, 100-199 proxy; the rest come with an HTTP answer.
  return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

}  // namespace

HttpRequest HttpRequest::json(QByteArray method, QUrl url, const nlohmann::ordered_json& body) {
  HttpRequest request{
      std::move(method), std::move(url), {}, QByteArray::fromStdString(body.dump())};
  request.headers.append(
      std::make_pair(QByteArray("Content-Type"), QByteArray("application/json")));
  return request;
}

HttpRequest&& HttpRequest::withBearer(const QString& accessToken) && {
  headers.append(std::make_pair(QByteArray("Authorization"), "Bearer " + accessToken.toUtf8()));
  return std::move(*this);
}

HttpClient::HttpClient(Clock& clock, std::chrono::milliseconds deadline)
    : _clock(clock), _deadline(deadline) {
  _manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  _manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() {
  // Replies are children of the manager and go with it. Their waiters resume on a later turn,
  // with OperationCancelled, and touch nothing of this client.
  for (const std::weak_ptr<Exchange>& weak : _exchanges) {
    const std::shared_ptr<Exchange> exchange = weak.lock();
    if (!exchange || !exchange->reply) continue;
    exchange->reply->disconnect();
    exchange->reply->abort();
    if (exchange->waiter) {
      exchange->cancelled = true;
      resumeOnNextTurn(exchange->waiter);
    }
  }
}

void HttpClient::close() {
  _closed = true;
  for (QNetworkReply* reply : _manager.findChildren<QNetworkReply*>()) reply->abort();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
  if (_closed) throw HttpTransportError("the HTTP client is closed");
  QNetworkRequest qrequest(request.url);
  qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::ManualRedirectPolicy);
  qrequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  for (const auto& [name, value] : request.headers) qrequest.setRawHeader(name, value);

  QNetworkReply* reply = nullptr;
  if (request.body) {
    auto* buffer = new QBuffer();
    buffer->setData(*request.body);
    buffer->open(QIODevice::ReadOnly);
    reply = _manager.sendCustomRequest(qrequest, request.method, buffer);
    buffer->setParent(reply);
  } else {
    reply = _manager.sendCustomRequest(qrequest, request.method);
  }
  auto exchange = std::make_shared<Exchange>();
  exchange->reply = reply;
  std::erase_if(_exchanges, [](const std::weak_ptr<Exchange>& e) { return e.expired(); });
  _exchanges.push_back(exchange);
  // A reply outlived by its client is already gone with the manager.
  struct DeleteLater {
    QPointer<QNetworkReply> reply;
    ~DeleteLater() {
      if (reply) reply->deleteLater();
    }
  } const owned{reply};

  // The deadline only marks the exchange; the abort itself runs on the next turn so that the
  // timer is never destroyed from inside its own callback.
  auto timedOut = std::make_shared<bool>(false);
  QPointer<QNetworkReply> guarded(reply);
  auto deadline = _clock.startTimer(_deadline, [timedOut, guarded] {
    *timedOut = true;
    if (guarded)
      QMetaObject::invokeMethod(guarded.data(), &QNetworkReply::abort, Qt::QueuedConnection);
  });

  auto tooLarge = std::make_shared<bool>(false);
  if (request.maxBodyBytes) {
    const qint64 cap = *request.maxBodyBytes;
    // The reply stops reading from the socket once one byte past the cap is buffered.
    reply->setReadBufferSize(cap + 1);
    // Checked as bytes arrive, so a huge body is never read past the cap.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, cap, tooLarge](qint64 received, qint64 total) {
                       if (*tooLarge || (received <= cap && total <= cap)) return;
                       *tooLarge = true;
                       reply->abort();
                     });
  }

  co_await ReplyFinished{exchange.get()};
  // From here on the client may be gone: only the locals are used.
  if (exchange->cancelled) throw OperationCancelled();
  deadline.reset();

  if (*timedOut) throw HttpTimeoutError("the request timed out");
  if (*tooLarge) throw HttpBodyTooLargeError("the answer is larger than allowed");
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (isTransportError(reply->error()) || !status.isValid()) {
    throw HttpTransportError(reply->errorString().toStdString());
  }
  co_return HttpResponse{status.toInt(), reply->readAll()};
}

}  // namespace ferrowyn::ui
