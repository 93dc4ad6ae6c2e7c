/*
 * Reads a redeem answer from JSON and works out the days its plan name promises. Absent members
 * fall back to empty texts or the epoch, while members of a wrong type throw.
 */
#include "ui/features/redeem/domain/redeem_result.h"

#include <limits>
#include <optional>
#include <string_view>

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/iso_date_time.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// Absent and null both give nullopt; the caller chooses the fallback.
std::optional<QString> optionalText(const Json& json, std::string_view name) {
  const auto it = json.find(name);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw FormatError("Malformed redeem result.");
  return QString::fromStdString(it->get_ref<const std::string&>());
}

}  // namespace

RedeemResult RedeemResult::fromJson(const Json& json) {
  optionalText(json, "code");  // checked only
  RedeemResult result;
  result.planId = optionalText(json, "plan_id").value_or(QString());
  result.planName = optionalText(json, "plan_name").value_or(QString());
  const std::optional<QString> expires = optionalText(json, "expires_at");
  const std::optional<QDateTime> parsed = expires ? parseIsoDateTime(*expires) : std::nullopt;
  result.expiresAt = parsed ? *parsed : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  return result;
}

// Uses the first run of ASCII digits only, and 月 anywhere wins over 周: "12个月送1周" gives 12 × 30 =
// 360. No digits give 0.
int64_t RedeemResult::addedDays() const {
  qsizetype start = 0;
  while (start < planName.size() && !(planName[start] >= u'0' && planName[start] <= u'9')) ++start;
  if (start == planName.size()) return 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t number = 0;
  for (qsizetype i = start; i < planName.size() && planName[i] >= u'0' && planName[i] <= u'9';
       ++i) {
    const int digit = planName[i].unicode() - u'0';
    // Checked before multiplying, since signed overflow is undefined; a number past 64 bits gives
    // 0.
    if (number > (kMax - digit) / 10) return 0;
    number = number * 10 + digit;
  }
  int64_t factor = 1;
  if (planName.contains(QStringLiteral("月"))) {
    factor = 30;
  } else if (planName.contains(QStringLiteral("周"))) {
    factor = 7;
  }
  // 999999999999999999 fits by itself but exceeds kMax / 30, so as months it gives 0.
  if (number > kMax / factor) return 0;
  return number * factor;
}

}  // namespace ferrowyn::ui
