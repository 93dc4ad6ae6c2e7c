/*
 * Pins the words and prices on a subscription plan's card: the title band and bonus seal chosen by
 * the number of days, and cent amounts turned into text. The tables sit on both sides of the
 * limits, so moving a limit by one day fails a row.
 */
#include <gtest/gtest.h>

#include "ui/features/subscriptions/presentation/plan_card_texts.h"

namespace ferrowyn::ui {
namespace {

namespace texts = plan_card_texts;

// Title bands and seals change at different days: at 32 days the title is already the three-month
// one, while the seal changes at 90.
TEST(PlanCardTextsTest, BandsAndSeals) {
  const struct {
    int64_t days;
    const char* title;  // nullptr: the plan's own name
    const char* seal;   // nullptr: no seal
  } cases[] = {
      {-5, "1周", nullptr},     {0, "1周", nullptr},        {7, "1周", nullptr},
      {8, "1个月", nullptr},    {29, "1个月", nullptr},     {30, "1个月", "随赠 1-3 天"},
      {31, "1个月", "随赠 1-3 天"}, {32, "3个月", "随赠 1-3 天"}, {89, "3个月", "随赠 1-3 天"},
      {90, "3个月", "随赠 7-15 天"}, {95, "3个月", "随赠 7-15 天"}, {100, "3个月", "随赠 7-15 天"},
      {101, nullptr, "随赠 7-15 天"}, {359, nullptr, "随赠 7-15 天"},
      {360, "12个月", "随赠 30-90 天"},
  };
  for (const auto& c : cases) {
    const SubscriptionPlan plan{"p", QStringLiteral("半年会员"), c.days, 100};
    EXPECT_EQ(texts::planTitle(plan), c.title ? QString::fromUtf8(c.title) : plan.name) << c.days;
    EXPECT_EQ(texts::showsPlanName(plan), c.title == nullptr) << c.days;
    // Between the bands, 101 to 359 days here, the plan's own name also takes the place of the
    // poem.
    if (!c.title) {
      EXPECT_EQ(texts::planPoem(plan), plan.name) << c.days;
    }
    EXPECT_EQ(texts::bonusLabel(plan).value_or(QString()),
              c.seal ? QString::fromUtf8(c.seal) : QString())
        << c.days;
  }
  EXPECT_EQ(texts::planPoem({"p", "x", 7, 0}), "小试澜帆，先看一程风景");
  EXPECT_EQ(texts::planPoem({"p", "x", 400, 0}), "四季山水，长伴澜帆远行");
}

// Halves round up: 12345 cents over 30 days are 411.5, shown as 4.12. Zero days give 0.00 instead
// of a division by zero. The INT64_MAX row needs integer arithmetic, as a double cannot hold all
// its digits.
TEST(PlanCardTextsTest, PricesWithoutFloatingPoint) {
  const struct {
    int64_t cents;
    int64_t days;
    const char* price;
    const char* daily;
  } cases[] = {
      {990, 30, "9.90", "0.33"},     {12345, 30, "123.45", "4.12"},
      {3000, 30, "30.00", "1.00"},   {599, 0, "5.99", "0.00"},
      {100, 3, "1.00", "0.33"},      {5, 2, "0.05", "0.03"},  // 2.5 cents rounds up
      {0, 7, "0.00", "0.00"},        {-150, 1, "-1.50", "-1.50"},
      {INT64_MAX, 1, "92233720368547758.07", "92233720368547758.07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::formatPrice(c.cents), c.price) << c.cents;
    EXPECT_EQ(texts::formatDailyPrice(c.cents, c.days), c.daily) << c.cents << "/" << c.days;
  }
}

}  // namespace
}  // namespace ferrowyn::ui
