/*
 * Builds a payment order from server JSON and refuses one that breaks its rules. Texts are read
 * first, then the two amounts, then the expiry, and the combined rules run last on the filled
 * object. The first failed check throws FormatError, so a caller gets a complete order or none.
 */
#include "ui/features/subscriptions/domain/payment_order.h"

#include <optional>
#include <string_view>

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/iso_date_time.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// Null pointer for an absent name; a JSON null is returned as a value, so callers must check for
// it. The pointer refers into json and lives no longer than it.
const Json* member(const Json& json, std::string_view name) {
  const auto it = json.find(name);
  return it == json.end() ? nullptr : &*it;
}

QString textOr(const Json& json, std::string_view name, const QString& fallback) {
  const Json* value = member(json, name);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_string()) throw FormatError("Malformed USDT payment order.");
  return QString::fromStdString(value->get_ref<const std::string&>());
}

// Amounts must arrive as strings: a JSON number such as 1000000 is refused, as are a sign, a point
// or an empty text.
UsdtUnits units(const Json& json, std::string_view name) {
  const Json* value = member(json, name);
  if (value != nullptr && value->is_string()) {
    if (auto parsed = UsdtUnits::fromDigits(value->get_ref<const std::string&>())) return *parsed;
  }
  throw FormatError("Invalid USDT amount.");
}

bool textEquals(const Json& json, std::string_view name, std::string_view expected) {
  const Json* value = member(json, name);
  return value != nullptr && value->is_string() &&
         value->get_ref<const std::string&>() == expected;
}

}  // namespace

PaymentOrder PaymentOrder::fromJson(const Json& json) {
  PaymentOrder order;
  order.id = textOr(json, "id", QString());
  order.planId = textOr(json, "plan_id", QString());
  order.planName = textOr(json, "plan_name", QStringLiteral("会员订阅"));
  order.status = textOr(json, "status", QString());
  order.address = textOr(json, "address", QString());
  order.chainNetwork = textOr(json, "chain_network", QStringLiteral("MAINNET"));
  order.gatewayStatus = textOr(json, "gateway_status", QString());
  order.gatewayPaymentId = textOr(json, "gateway_payment_id", QString());
  order.amountUnits = units(json, "amount_units");
  order.receivedUnits = units(json, "received_units");

  const Json* expires = member(json, "expires_at");
  if (expires == nullptr || !expires->is_string()) {
    throw FormatError("Malformed USDT payment order.");
  }
  const std::optional<QDateTime> expiresAt =
      parseIsoDateTime(QString::fromStdString(expires->get_ref<const std::string&>()));
  if (!expiresAt) throw FormatError("Invalid USDT payment order expiry.");
  order.expiresAt = *expiresAt;

  const auto invalid = [] { return FormatError("Invalid USDT payment order."); };
  if (order.id.isEmpty() || order.planId.isEmpty()) throw invalid();
  // An address may be missing only in these two gateway states; in any other there would be
  // nothing to pay to.
  if (order.address.isEmpty() && order.gatewayStatus != QLatin1String("ALLOCATING") &&
      order.gatewayStatus != QLatin1String("ALLOCATION_UNKNOWN")) {
    throw invalid();
  }
  // An absent or null chain_network has already become MAINNET; an empty string sent by the server
  // stays empty and passes.
  if (!order.chainNetwork.isEmpty() && order.chainNetwork != QLatin1String("MAINNET") &&
      order.chainNetwork != QLatin1String("NILE")) {
    throw invalid();
  }
  if (!textEquals(json, "payment_method", "usdt")) throw invalid();
  if (!textEquals(json, "asset", "USDT")) throw invalid();
  if (!textEquals(json, "network", "TRON")) throw invalid();
  // Zero received is normal before payment, so the amount due alone must be non-zero.
  if (order.amountUnits.isZero()) throw invalid();
  if (order.status != QLatin1String("pending") && order.status != QLatin1String("paid") &&
      order.status != QLatin1String("expired") && order.status != QLatin1String("review")) {
    throw invalid();
  }
  return order;
}

}  // namespace ferrowyn::ui
