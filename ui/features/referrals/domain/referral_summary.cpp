/*
 * Turns decoded JSON into a summary and its rewards, or throws FormatError. Both fromJson
 * functions first insist on an object and then read through the required helpers, so one bad
 * member anywhere, even in the last reward, fails the whole summary and no partly filled one gets
 * out. Unknown members are ignored, and a reward's new expiry is the one value that may be absent.
 */
#include "ui/features/referrals/domain/referral_summary.h"

#include <string_view>

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/iso_date_time.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void malformed() { throw FormatError("Malformed referral summary."); }

const Json& required(const Json& json, std::string_view name) {
  const auto it = json.find(name);
  if (it == json.end()) malformed();
  return *it;
}

QString requiredText(const Json& json, std::string_view name) {
  const Json& value = required(json, name);
  if (!value.is_string()) malformed();
  return QString::fromStdString(value.get_ref<const std::string&>());
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so 7 goes
// through the second branch and -7 through the first. 7.5 matches neither, and an unsigned value
// above INT64_MAX is refused instead of wrapping to a negative count.
int64_t requiredInteger(const Json& json, std::string_view name) {
  const Json& value = required(json, name);
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  if (value.is_number_unsigned() && value.get<uint64_t>() <= INT64_MAX) {
    return static_cast<int64_t>(value.get<uint64_t>());
  }
  malformed();
}

}  // namespace

ReferralReward ReferralReward::fromJson(const Json& json) {
  if (!json.is_object()) malformed();
  ReferralReward reward;
  reward.role = requiredText(json, "role");
  reward.days = requiredInteger(json, "days");
  reward.status = requiredText(json, "status");
  const std::optional<QDateTime> created = parseIsoDateTime(requiredText(json, "created_at"));
  if (!created) malformed();
  reward.createdAt = *created;
  const auto expiry = json.find("new_expiry");
  // A missing member, null and unreadable text such as "soon" all leave newExpiry empty; another
  // kind, such as the number 5, fails the reward.
  if (expiry != json.end() && !expiry->is_null()) {
    if (!expiry->is_string()) malformed();
    reward.newExpiry =
        parseIsoDateTime(QString::fromStdString(expiry->get_ref<const std::string&>()));
  }
  return reward;
}

ReferralSummary ReferralSummary::fromJson(const Json& json) {
  if (!json.is_object()) malformed();
  ReferralSummary summary;
  summary.code = requiredText(json, "code");
  summary.pending = requiredInteger(json, "pending");
  summary.qualified = requiredInteger(json, "qualified");
  summary.rewarded = requiredInteger(json, "rewarded");
  summary.totalDays = requiredInteger(json, "total_days");
  summary.monthlyDays = requiredInteger(json, "monthly_days");
  summary.monthlyLimit = requiredInteger(json, "monthly_limit");
  summary.inviterDays = requiredInteger(json, "inviter_days");
  summary.inviteeDays = requiredInteger(json, "invitee_days");
  const Json& rewards = required(json, "rewards");
  if (!rewards.is_array()) malformed();
  for (const Json& entry : rewards) summary.rewards.append(ReferralReward::fromJson(entry));
  return summary;
}

}  // namespace ferrowyn::ui
