#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include "ui/features/subscriptions/domain/usdt_units.h"

namespace ferrowyn::ui {

// One USDT payment order on the TRON network.
struct PaymentOrder {
  QString id;
  QString planId;
  QString planName;
  // "pending", "paid", "expired" or "review".
  QString status;
  // The TRON receiving address; empty while the gateway is still allocating it.
  QString address;
  // "MAINNET", "NILE" (the test network) or empty.
  QString chainNetwork;
  QString gatewayStatus;
  QString gatewayPaymentId;
  UsdtUnits amountUnits;
  UsdtUnits receivedUnits;
  QDateTime expiresAt;

  bool isPaid() const { return status == QLatin1String("paid"); }
  bool shouldPoll() const {
    return status == QLatin1String("pending") || status == QLatin1String("review");
  }
  bool isTestnet() const { return chainNetwork == QLatin1String("NILE"); }
  QString amount() const { return formatUnits(amountUnits); }
  QString receivedAmount() const { return formatUnits(receivedUnits); }

  // Throws FormatError: "Invalid USDT amount.", "Invalid USDT payment order.", or another text
  // for a wrongly typed member or an unreadable expiry.
  static PaymentOrder fromJson(const nlohmann::ordered_json& json);
};

}  // namespace ferrowyn::ui
