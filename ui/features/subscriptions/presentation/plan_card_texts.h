#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "ui/features/subscriptions/domain/subscription_plan.h"

namespace ferrowyn::ui::plan_card_texts {

// The card's title and tagline by duration band; translation keys, except the plan's own name
// for the band between three and twelve months.
QString planTitle(const SubscriptionPlan& plan);
// Whether the duration falls in the band that shows the plan's own name: its title and tagline
// are then shown untranslated. A name that merely equals a band title ("1周") does not count.
bool showsPlanName(const SubscriptionPlan& plan);
QString planPoem(const SubscriptionPlan& plan);
// The bonus seal's label, or none below 30 days.
std::optional<QString> bonusLabel(const SubscriptionPlan& plan);
// Hundredths of a USDT with two decimals: 990 → "9.90". Integer arithmetic only.
QString formatPrice(int64_t priceCents);
// The price per day, rounded to the nearest hundredth (halves away from zero); "0.00" for a
// duration of 0 days or less.
QString formatDailyPrice(int64_t priceCents, int64_t durationDays);

}  // namespace ferrowyn::ui::plan_card_texts
