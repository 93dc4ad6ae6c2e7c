/*
 * Derives what the payment page and the order list say about an order from its status, address and
 * remaining time. The functions keep no state: a caller computes secondsLeft once and passes it
 * on, so the countdown and the pay decision agree.
 */
#include "ui/features/subscriptions/presentation/payment_rules.h"

#include <algorithm>

#include "ui/core/localization/translate.h"

namespace ferrowyn::ui::payment_rules {

int secondsLeft(const PaymentOrder& order, const QDateTime& now) {
  // Integer division truncates toward zero, so 0.9 s in the past is still 0, not -1.
  const qint64 seconds = now.msecsTo(order.expiresAt) / 1000;
  // The clamp runs on 64 bits before the narrowing cast: 7200 s left gives 1800, a past expiry
  // gives 0.
  return static_cast<int>(std::clamp<qint64>(seconds, 0, kMaxSecondsLeft));
}

// 65 gives "01:05" and the largest value from secondsLeft, 1800, gives "30:00".
QString countdownText(int secondsLeft) {
  return QStringLiteral("%1:%2")
      .arg(secondsLeft / 60, 2, 10, QLatin1Char('0'))
      .arg(secondsLeft % 60, 2, 10, QLatin1Char('0'));
}

bool canPay(const PaymentOrder& order, int secondsLeft) {
  return order.status == QLatin1String("pending") && secondsLeft > 0 && !order.address.isEmpty();
}

QString statusLine(const PaymentOrder& order, int secondsLeft) {
  if (order.status == QLatin1String("paid")) return i18n::tr(QStringLiteral("付款已确认"));
  if (order.status == QLatin1String("expired")) {
    return i18n::tr(QStringLiteral("订单已过期，请勿继续转账"));
  }
  if (order.status == QLatin1String("review")) {
    return i18n::tr(QStringLiteral("到账需人工核对，请联系客服并勿重复转账"));
  }
  if (canPay(order, secondsLeft)) {
    return i18n::tr(QStringLiteral("剩余支付时间 {0}"), {countdownText(secondsLeft)});
  }
  return i18n::tr(QStringLiteral("支付时间已结束，正在核对到账，请勿继续转账"));
}

QString statusWord(const QString& status) {
  if (status == QLatin1String("pending")) return i18n::tr(QStringLiteral("待付款"));
  if (status == QLatin1String("paid")) return i18n::tr(QStringLiteral("已确认"));
  if (status == QLatin1String("expired")) return i18n::tr(QStringLiteral("已过期"));
  // Reached by "review" and by any text not matched above.
  return i18n::tr(QStringLiteral("待核对"));
}

}  // namespace ferrowyn::ui::payment_rules
