#pragma once

#include <QDateTime>
#include <QString>

#include "ui/features/subscriptions/domain/payment_order.h"

namespace ferrowyn::ui::payment_rules {

inline constexpr int kMaxSecondsLeft = 1800;

// Whole seconds until the order expires, truncated toward zero and held within 0..1800.
int secondsLeft(const PaymentOrder& order, const QDateTime& now);
// "mm:ss", each part at least two digits.
QString countdownText(int secondsLeft);
// Pending, time left and an address to pay to.
bool canPay(const PaymentOrder& order, int secondsLeft);
// The status line under the amount, translated.
QString statusLine(const PaymentOrder& order, int secondsLeft);
// The order list's word for a status, translated.
QString statusWord(const QString& status);

}  // namespace ferrowyn::ui::payment_rules
