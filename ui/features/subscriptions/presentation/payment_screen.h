#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/core/async/lifetime.h"
#include "ui/features/subscriptions/domain/payment_order.h"

class QLabel;
class QPushButton;

namespace ferrowyn::ui {

class AppLanguage;
class AppLifecycle;
class Clock;
class ClockTimer;
class InkTopBar;
class QrCodeView;
class Ticker;

// One USDT order: what to pay, where, and how long is left. It polls the order every fifth
// second spent in the foreground (and at once on returning to it) while the order is pending
// or under review, and reports a confirmed payment once through onPaid. It never closes itself.
class PaymentScreen : public QWidget {
  Q_OBJECT

 public:
  using RefreshOrder = std::function<QCoro::Task<PaymentOrder>()>;
  using OnPaid = std::function<QCoro::Task<void>()>;

  PaymentScreen(PaymentOrder order, RefreshOrder refreshOrder, OnPaid onPaid,
                std::function<void()> onBack, AppLanguage& language, AppLifecycle& lifecycle,
                Clock& clock, Ticker* ticker, QWidget* parent = nullptr);
  ~PaymentScreen() override;

  const PaymentOrder& order() const { return _order; }
  bool canPay() const;
  QString statusText() const;
  // The line under the payment details, translated, or empty.
  QString errorText() const;
  bool isPolling() const { return _isPolling; }
  int foregroundTicks() const { return _ticks; }
  QrCodeView* qrCode() const { return _qr; }
  QPushButton* copyAddressButton() const { return _copyAddress; }
  QPushButton* refreshSubscriptionButton() const { return _refreshSubscription; }

 private:
  void _armTimer();
  void _tick();
  void _onResumedChanged(bool resumed);
  QCoro::Task<void> _poll();
  QCoro::Task<void> _notifyPaid();
  void _render();
  void _retranslate();

  PaymentOrder _order;
  RefreshOrder _refreshOrder;
  OnPaid _onPaid;
  AppLanguage& _language;
  AppLifecycle& _lifecycle;
  Clock& _clock;
  std::unique_ptr<ClockTimer> _timer;
  // The timer whose callback is running; a timer must not be destroyed inside its own callback.
  std::unique_ptr<ClockTimer> _firedTimer;
  int _ticks = 0;
  bool _isForeground;
  bool _isPolling = false;
  bool _paidNotified = false;
  // A translation key.
  std::optional<QString> _error;
  Lifetime _lifetime;

  InkTopBar* _topBar;
  QLabel* _planName;
  QLabel* _network;
  QLabel* _testnetWarning;
  QLabel* _addressPending;
  QLabel* _confirming;
  QLabel* _amount;
  QLabel* _received;
  QLabel* _status;
  QWidget* _payBlock;
  QrCodeView* _qr;
  QLabel* _address;
  QPushButton* _copyAddress;
  QLabel* _instructions;
  QLabel* _errorLabel;
  QPushButton* _refreshSubscription;
  QLabel* _orderId;
};

}  // namespace ferrowyn::ui
