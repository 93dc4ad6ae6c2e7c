#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "ui/core/network/api_client.h"
#include "ui/core/storage/secure_store.h"
#include "ui/features/subscriptions/domain/payment_order.h"
#include "ui/features/subscriptions/domain/subscription_plan.h"

namespace ferrowyn::ui {

// Membership plans and USDT payment orders. One request id per (user, plan) is kept in the
// secure store until the server accepted an order, so that a repeated attempt after a lost
// answer never creates a second order.
class SubscriptionRepository {
 public:
  SubscriptionRepository(SecureStore& store, Clock& clock, QString apiBaseUrl);

  QCoro::Task<QList<SubscriptionPlan>> listPlans();
  QCoro::Task<PaymentOrder> subscribeToPlan(QString accessToken, QString planId, QString userId);
  QCoro::Task<PaymentOrder> getOrder(QString accessToken, QString orderId);
  QCoro::Task<QList<PaymentOrder>> listOrders(QString accessToken);

  // "usdt_order_request:<user>:<plan>", both parts encoded as URI components.
  static QString orderRequestKey(const QString& userId, const QString& planId);

 private:
  QCoro::Task<QList<SubscriptionPlan>> _loadPlans();
  QCoro::Task<PaymentOrder> _postOrder(QString accessToken, QString planId, QString requestId,
                                       QString key);
  QCoro::Task<nlohmann::ordered_json> _readOrders(QString suffix, QString accessToken);

  SecureStore& _store;
  ApiClient _api;
};

}  // namespace ferrowyn::ui
