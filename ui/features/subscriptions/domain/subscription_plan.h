#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace ferrowyn::ui {

// One membership plan as the server offers it.
struct SubscriptionPlan {
  QString id;
  QString name;
  int64_t durationDays = 0;
  // Hundredths of one USDT.
  int64_t priceCents = 0;

  // Throws FormatError when "currency" is neither a text, null nor absent.
  static SubscriptionPlan fromJson(const nlohmann::ordered_json& json);
};

}  // namespace ferrowyn::ui
