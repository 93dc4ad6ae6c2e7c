/*
 * Fetches plans, creates payment orders and reads them back through the HTTP API, turning decoded
 * JSON into domain objects. Calls go through _api, ApiEnvelope unwraps the answer and the fromJson
 * functions check it, while reportingFailures gets the failure texts for that kind of call.
 * Creating an order also involves the secure store: the request id is read or made, written, sent,
 * and removed once the answer has been parsed. That sequence is what lets a repeated attempt carry
 * the same id.
 */
#include "ui/features/subscriptions/data/subscription_repository.h"

#include <QUuid>

#include "ui/core/network/api_envelope.h"
#include "ui/core/network/api_failures.h"
#include "ui/core/errors/format_error.h"
#include "ui/core/network/api_url.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

const NetworkFailureTexts kPlanFailures{QStringLiteral("Timed out loading plans."),
                                        QStringLiteral("Failed to load plans.")};
const NetworkFailureTexts kOrderFailures{QStringLiteral("Timed out creating your order."),
                                         QStringLiteral("Failed to reach the billing service.")};
const NetworkFailureTexts kReadOrderFailures{QStringLiteral("订单查询失败，请检查网络后重试。"),
                                             QStringLiteral("订单查询失败，请检查网络后重试。")};
const QString kReadingOrder = QStringLiteral("loading payment order");

}  // namespace

SubscriptionRepository::SubscriptionRepository(SecureStore& store, Clock& clock,
                                               QString apiBaseUrl)
    : _store(store), _api(clock, std::move(apiBaseUrl)) {}

// The separator stays unambiguous because a colon inside an id is encoded as %3A: user "a:b" with
// plan "c" gives "a%3Ab:c", while user "a" with plan "b:c" gives "a:b%3Ac".
QString SubscriptionRepository::orderRequestKey(const QString& userId, const QString& planId) {
  return QStringLiteral("usdt_order_request:") + encodeUriComponent(userId) + QLatin1Char(':') +
         encodeUriComponent(planId);
}

QCoro::Task<QList<SubscriptionPlan>> SubscriptionRepository::listPlans() {
  return reportingFailures(kPlanFailures, _loadPlans());
}

QCoro::Task<QList<SubscriptionPlan>> SubscriptionRepository::_loadPlans() {
  const Json decoded =
      co_await _api.fetch(ApiRequest::get(QStringLiteral("/api/v1/plans")), QStringLiteral("loading plans"));
  QList<SubscriptionPlan> plans;
  for (const Json& entry : ApiEnvelope::dataList(decoded)) {
    // An entry that is not an object is skipped, so one bad element does not hide the other plans;
    // listOrders throws instead. An object that fromJson rejects still fails the whole load.
    if (entry.is_object()) plans.append(SubscriptionPlan::fromJson(entry));
  }
  co_return plans;
}

QCoro::Task<PaymentOrder> SubscriptionRepository::subscribeToPlan(QString accessToken,
                                                                  QString planId, QString userId) {
  const QString key = orderRequestKey(userId, planId);
  // Store failures pass as they are; the id is stored before the server can have seen it.
  const std::optional<QString> stored = co_await _store.read(key);
  // A stored id means an earlier attempt did not finish, so it is used again; a fresh UUID is made
  // when the store has none.
  const QString requestId = stored ? *stored : QUuid::createUuid().toString(QUuid::WithoutBraces);
  co_await _store.write(key, requestId);
  co_return co_await reportingFailures(
      kOrderFailures, _postOrder(std::move(accessToken), std::move(planId), requestId, key));
}

QCoro::Task<PaymentOrder> SubscriptionRepository::_postOrder(QString accessToken, QString planId,
                                                             QString requestId, QString key) {
  Json body;
  body["plan_id"] = planId.toStdString();
  body["request_id"] = requestId.toStdString();
  const Json decoded = co_await _api.fetch(
      ApiRequest::post(QStringLiteral("/api/v1/orders"), std::move(body)).withBearer(accessToken),
      QStringLiteral("creating your order"));
  // Parsing comes before the removal: a malformed answer throws here and leaves the id stored for
  // the next attempt.
  PaymentOrder order = PaymentOrder::fromJson(ApiEnvelope::dataObject(decoded));
  // Only an accepted order ends the attempt; the next subscription gets a new id.
  co_await _store.remove(key);
  co_return order;
}

// The suffix is appended to the orders path as it stands, so the caller must encode it: empty for
// the list, "/" plus the encoded id for one order.
QCoro::Task<nlohmann::ordered_json> SubscriptionRepository::_readOrders(QString suffix,
                                                                        QString accessToken) {
  return reportingFailures(
      kReadOrderFailures,
      _api.fetch(ApiRequest::get(QStringLiteral("/api/v1/orders") + suffix).withBearer(accessToken),
                 kReadingOrder));
}

QCoro::Task<PaymentOrder> SubscriptionRepository::getOrder(QString accessToken, QString orderId) {
  const Json decoded =
      co_await _readOrders(QLatin1Char('/') + encodeUriComponent(orderId), std::move(accessToken));
  co_return PaymentOrder::fromJson(ApiEnvelope::dataObject(decoded));
}

QCoro::Task<QList<PaymentOrder>> SubscriptionRepository::listOrders(QString accessToken) {
  const Json decoded = co_await _readOrders(QString(), std::move(accessToken));
  QList<PaymentOrder> orders;
  for (const Json& entry : ApiEnvelope::dataList(decoded)) {
    if (!entry.is_object()) throw FormatError("Invalid payment order list.");
    orders.append(PaymentOrder::fromJson(entry));
  }
  co_return orders;
}

}  // namespace ferrowyn::ui
