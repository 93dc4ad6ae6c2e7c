/*
 * Turns a plan's duration and price into the strings on its card. Title and tagline switch at the
 * same band edges, 7, 31, 100 and 359 days, while the bonus label has its own thresholds. Both
 * price functions split off the sign and work on whole hundredths.
 */
#include "ui/features/subscriptions/presentation/plan_card_texts.h"

namespace ferrowyn::ui::plan_card_texts {
namespace {

// The magnitude as unsigned, so that even the lowest 64-bit value has one.
uint64_t magnitudeOf(int64_t value) {
  return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

QString cents(bool negative, uint64_t magnitude) {
  // The minus is dropped for zero, so a small negative price that rounds down to nothing reads
  // "0.00", not "-0.00".
  return QStringLiteral("%1%2.%3")
      .arg(negative && magnitude != 0 ? QStringLiteral("-") : QString())
      .arg(static_cast<qulonglong>(magnitude / 100))
      .arg(static_cast<int>(magnitude % 100), 2, 10, QLatin1Char('0'));
}

}  // namespace

// Must match the d <= 359 branch of planTitle() and planPoem(): if the edges drift apart, a plan's
// own name is sent through translation.
bool showsPlanName(const SubscriptionPlan& plan) {
  return plan.durationDays >= 101 && plan.durationDays <= 359;
}

QString planTitle(const SubscriptionPlan& plan) {
  const int64_t d = plan.durationDays;
  if (d <= 7) return QStringLiteral("1周");
  if (d <= 31) return QStringLiteral("1个月");
  if (d <= 100) return QStringLiteral("3个月");
  if (d <= 359) return plan.name;
  return QStringLiteral("12个月");
}

QString planPoem(const SubscriptionPlan& plan) {
  const int64_t d = plan.durationDays;
  if (d <= 7) return QStringLiteral("小试澜帆，先看一程风景");
  if (d <= 31) return QStringLiteral("一月清游，随心往来山水间");
  if (d <= 100) return QStringLiteral("三月烟雨，行舟不必挂帆");
  if (d <= 359) return plan.name;
  return QStringLiteral("四季山水，长伴澜帆远行");
}

std::optional<QString> bonusLabel(const SubscriptionPlan& plan) {
  const int64_t d = plan.durationDays;
  if (d >= 360) return QStringLiteral("随赠 30-90 天");
  if (d >= 90) return QStringLiteral("随赠 7-15 天");
  if (d >= 30) return QStringLiteral("随赠 1-3 天");
  return std::nullopt;
}

QString formatPrice(int64_t priceCents) {
  return cents(priceCents < 0, magnitudeOf(priceCents));
}

QString formatDailyPrice(int64_t priceCents, int64_t durationDays) {
  if (durationDays <= 0) return QStringLiteral("0.00");
  const uint64_t p = magnitudeOf(priceCents);
  const auto d = static_cast<uint64_t>(durationDays);
  // A remainder of half a day's share or more rounds up; 2r cannot overflow since r < d.
  const uint64_t rounded = p / d + (2 * (p % d) >= d ? 1 : 0);
  // 500 over 30 days is 16 remainder 20; 2 * 20 >= 30 rounds up to 17, shown as "0.17".
  return cents(priceCents < 0, rounded);
}

}  // namespace ferrowyn::ui::plan_card_texts
