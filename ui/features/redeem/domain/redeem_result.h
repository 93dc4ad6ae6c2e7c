#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace ferrowyn::ui {

// The server's answer to a voucher or the free week: the membership's new expiry and plan.
struct RedeemResult {
  QString planId;
  QString planName;
  // The epoch when the answer has no usable "expires_at".
  QDateTime expiresAt;

  // Throws FormatError when a member is present but not a text.
  static RedeemResult fromJson(const nlohmann::ordered_json& json);

  // The days the plan name speaks of ("3个月" → 90, "1周" → 7), for the success message only.
  int64_t addedDays() const;
};

}  // namespace ferrowyn::ui
