/*
 * Builds a plan from server JSON, forgiving about numbers and strict about texts. Absent and null
 * members are treated alike; a number member of the wrong type becomes 0, while a text member of
 * the wrong type throws.
 */
#include "ui/features/subscriptions/domain/subscription_plan.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "ui/core/errors/format_error.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

const Json* member(const Json& json, std::string_view name) {
  const auto it = json.find(name);
  return it == json.end() || it->is_null() ? nullptr : &*it;
}

// Integers as they are, reals truncated toward zero, anything else 0; never fails. Values past
// the 64-bit range are held at its ends rather than wrapped.
int64_t _readInt(const Json* value) {
  if (value == nullptr) return 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Tested before is_number_integer, which is also true for unsigned values; get<int64_t> would
  // otherwise wrap one above kMax.
  if (value->is_number_unsigned()) {
    const uint64_t u = value->get<uint64_t>();
    return u > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_number_float()) {
    const double d = std::trunc(value->get<double>());
    if (!std::isfinite(d)) return 0;
    // As a double this literal rounds to 2^63, the first value that does not fit, so the cast
    // below stays in range.
    if (d >= 9223372036854775807.0) return kMax;
    if (d <= -9223372036854775808.0) return kMin;
    return static_cast<int64_t>(d);
  }
  return 0;
}

QString textOr(const Json* value, const QString& fallback) {
  if (value == nullptr) return fallback;
  if (!value->is_string()) throw FormatError("Invalid subscription plan.");
  return QString::fromStdString(value->get_ref<const std::string&>());
}

}  // namespace

SubscriptionPlan SubscriptionPlan::fromJson(const Json& json) {
  // The currency is checked for its type and then dropped; the plan does not keep it.
  const Json* currency = member(json, "currency");
  if (currency != nullptr && !currency->is_string()) {
    throw FormatError("Invalid subscription plan currency.");
  }
  SubscriptionPlan plan;
  plan.id = textOr(member(json, "id"), QString());
  plan.name = textOr(member(json, "name"), QStringLiteral("订阅套餐"));
  plan.durationDays = _readInt(member(json, "duration_days"));
  plan.priceCents = _readInt(member(json, "price_cents"));
  return plan;
}

}  // namespace ferrowyn::ui
