#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace ferrowyn::ui {

// One reward record of the referral programme.
struct ReferralReward {
  // "inviter" when earned by inviting; anything else means the user was invited.
  QString role;
  int64_t days = 0;
  // "granted", "capped", "blocked", "no_plan" or another value.
  QString status;
  QDateTime createdAt;
  std::optional<QDateTime> newExpiry;

  bool isInviter() const { return role == QLatin1String("inviter"); }
  // Throws FormatError when a required member is missing or of another kind.
  static ReferralReward fromJson(const nlohmann::ordered_json& json);
};

// The user's referral code, counters and reward records; every member is required.
struct ReferralSummary {
  QString code;
  int64_t pending = 0;
  int64_t qualified = 0;
  int64_t rewarded = 0;
  int64_t totalDays = 0;
  int64_t monthlyDays = 0;
  int64_t monthlyLimit = 0;
  int64_t inviterDays = 0;
  int64_t inviteeDays = 0;
  QList<ReferralReward> rewards;

  static ReferralSummary fromJson(const nlohmann::ordered_json& json);
};

}  // namespace ferrowyn::ui
