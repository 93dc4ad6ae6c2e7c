/*
 * Checks the functions that turn a payment order and a given time into what the user reads:
 * seconds left, countdown text, whether paying is allowed, the status line and the list word.
 * Table rows build an order that expires a chosen offset from a fixed noon, pass it through
 * secondsLeft and feed the result to the other functions, so no real clock is involved.
 */
#include "ui/features/subscriptions/presentation/payment_rules.h"

#include <gtest/gtest.h>

namespace ferrowyn::ui {
namespace {

const QDateTime kNow(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

// A negative expiresInMs gives an order that has already run out at kNow.
PaymentOrder order(const QString& status, qint64 expiresInMs, const QString& address = "TAddr") {
  PaymentOrder o;
  o.id = QStringLiteral("ord_1");
  o.status = status;
  o.address = address;
  o.expiresAt = kNow.addMSecs(expiresInMs);
  return o;
}

TEST(PaymentRulesTest, TimeLeftIsTruncatedAndHeldWithinHalfAnHour) {
  const struct {
    qint64 expiresInMs;
    int seconds;
    const char* countdown;
  } cases[] = {
      {45 * 60 * 1000, 1800, "30:00"},  // a longer order still shows at most 30:00
      {1800 * 1000 + 999, 1800, "30:00"},
      {1799 * 1000 + 999, 1799, "29:59"},
      {90 * 1000 + 500, 90, "01:30"},
      {999, 0, "00:00"},
      {-999, 0, "00:00"},  // truncated toward zero, not down to -1
      {-3600 * 1000, 0, "00:00"},
  };
  for (const auto& c : cases) {
    const int left = payment_rules::secondsLeft(order("pending", c.expiresInMs), kNow);
    EXPECT_EQ(left, c.seconds) << c.expiresInMs;
    EXPECT_EQ(payment_rules::countdownText(left), QString::fromLatin1(c.countdown));
  }
}

// Paid, expired and review win over the 60 seconds still left, and a pending order without an
// address reads the same as one whose time has run out.
TEST(PaymentRulesTest, TheStatusLineFirstMatchWins) {
  const struct {
    PaymentOrder order;
    bool canPay;
    QString line;
  } cases[] = {
      {order("paid", 60000), false, "付款已确认"},
      {order("expired", 60000), false, "订单已过期，请勿继续转账"},
      {order("review", 60000), false, "到账需人工核对，请联系客服并勿重复转账"},
      {order("pending", 90000), true, "剩余支付时间 01:30"},
      {order("pending", -1000), false, "支付时间已结束，正在核对到账，请勿继续转账"},
      {order("pending", 90000, ""), false, "支付时间已结束，正在核对到账，请勿继续转账"},
  };
  for (const auto& c : cases) {
    const int left = payment_rules::secondsLeft(c.order, kNow);
    EXPECT_EQ(payment_rules::canPay(c.order, left), c.canPay) << c.order.status.toStdString();
    EXPECT_EQ(payment_rules::statusLine(c.order, left), c.line);
  }
}

TEST(PaymentRulesTest, ListWordsForEveryStatus) {
  EXPECT_EQ(payment_rules::statusWord("pending"), "待付款");
  EXPECT_EQ(payment_rules::statusWord("paid"), "已确认");
  EXPECT_EQ(payment_rules::statusWord("expired"), "已过期");
  EXPECT_EQ(payment_rules::statusWord("review"), "待核对");
  // A status outside the known ones falls back to the word used for review.
  EXPECT_EQ(payment_rules::statusWord("refunded"), "待核对");
}

}  // namespace
}  // namespace ferrowyn::ui
