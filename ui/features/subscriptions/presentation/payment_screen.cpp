/*
 * Shows one order with its countdown, QR code and address, and follows it while it is pending or
 * under review. A one-second timer redraws the page and polls on every fifth foreground tick;
 * returning to the foreground polls at once. An answer replaces _order, _render derives the
 * visible parts from it and the clock, and a paid order leads to _notifyPaid, which reports
 * through the _onPaid callback. _isPolling and _paidNotified keep those two tasks from overlapping
 * themselves.
 */
#include "ui/features/subscriptions/presentation/payment_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/lifecycle/app_lifecycle.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/core/time/clock.h"
#include "ui/features/subscriptions/presentation/payment_rules.h"
#include "ui/features/subscriptions/presentation/qr_code_view.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/background/landscape_backdrop.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/paper_card.h"
#include "ui/shared/widgets/see_through_scroll_area.h"
#include "ui/shared/widgets/text_label.h"

namespace ferrowyn::ui {
namespace {

constexpr std::chrono::seconds kTickInterval{1};
constexpr int kPollEveryTicks = 5;
constexpr int kCardWidth = 520;

QLabel* makeLabel(TextRole role, QColor color, QWidget* parent, bool centred = true) {
  QLabel* label = textLabel(QString(), role, color, parent);
  label->setWordWrap(true);
  if (centred) label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

PaymentScreen::PaymentScreen(PaymentOrder order, RefreshOrder refreshOrder, OnPaid onPaid,
                             std::function<void()> onBack, AppLanguage& language,
                             AppLifecycle& lifecycle, Clock& clock, Ticker* ticker, QWidget* parent)
    : QWidget(parent),
      _order(std::move(order)),
      _refreshOrder(std::move(refreshOrder)),
      _onPaid(std::move(onPaid)),
      _language(language),
      _lifecycle(lifecycle),
      _clock(clock),
      // A page opened in the background waits for the return to the foreground.
      _isForeground(lifecycle.isResumed()) {
  if (ticker != nullptr) addLandscapeBackdrop(*this, *ticker);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _topBar = new InkTopBar(QString(), std::move(onBack), this);
  page->addWidget(_topBar);

  auto* content = new QWidget;
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(16, 8, 16, 24);
  auto* centred = new QHBoxLayout();
  auto* card = new PaperCard(content);
  card->setMaximumWidth(kCardWidth);
  centred->addStretch(1);
  centred->addWidget(card, 100);
  centred->addStretch(1);
  QVBoxLayout* column = card->column();
  column->setSpacing(8);

  _planName = makeLabel(TextRole::headlineSmall, inkColors().ink, card);
  _network = makeLabel(TextRole::bodyMedium, appColors().onSurfaceVariant, card);
  _testnetWarning = makeLabel(TextRole::bodyMedium, inkColors().warning, card);
  _addressPending = makeLabel(TextRole::bodyMedium, inkColors().warning, card);
  _confirming = makeLabel(TextRole::bodyMedium, appColors().primary, card);
  _amount = makeLabel(TextRole::displaySmall, inkColors().ink, card);
  _received = makeLabel(TextRole::bodyMedium, appColors().onSurfaceVariant, card);
  _status = makeLabel(TextRole::titleMedium, appColors().primary, card);
  for (QLabel* label : {_planName, _network, _testnetWarning, _addressPending, _confirming}) {
    column->addWidget(label);
  }
  column->addSpacing(6);
  column->addWidget(_amount);
  column->addWidget(_received);
  column->addWidget(_status);

  // The QR code, address, copy button and instructions share one widget, so _render can hide them
  // together when the order is not payable.
  _payBlock = new QWidget(card);
  auto* pay = new QVBoxLayout(_payBlock);
  pay->setContentsMargins(0, 8, 0, 0);
  pay->setSpacing(8);
  _qr = new QrCodeView(_payBlock);
  pay->addWidget(_qr, 0, Qt::AlignHCenter);
  _address = makeLabel(TextRole::bodyLarge, inkColors().ink, _payBlock);
  _address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _address->setWordWrap(true);
  pay->addWidget(_address);
  _copyAddress = new QPushButton(_payBlock);
  styleButton(*_copyAddress, ButtonVariant::text);
  _copyAddress->setIcon(iconGlyph(icons::contentCopy, appColors().primary, 18));
  // The address is read at the moment of the click, because a poll may have replaced _order since
  // the button was made.
  connect(_copyAddress, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(_order.address); });
  pay->addWidget(_copyAddress, 0, Qt::AlignHCenter);
  _instructions = makeLabel(TextRole::bodySmall, appColors().onSurfaceVariant, _payBlock, false);
  pay->addWidget(_instructions);
  column->addWidget(_payBlock);

  _errorLabel = makeLabel(TextRole::bodyMedium, appColors().error, card);
  column->addWidget(_errorLabel);
  _refreshSubscription = new QPushButton(card);
  styleButton(*_refreshSubscription, ButtonVariant::text);
  connect(_refreshSubscription, &QPushButton::clicked, this, [this] { _notifyPaid(); });
  column->addWidget(_refreshSubscription, 0, Qt::AlignHCenter);
  _orderId = makeLabel(TextRole::bodySmall, appColors().onSurfaceVariant, card);
  _orderId->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addSpacing(4);
  column->addWidget(_orderId);

  outer->addLayout(centred);
  outer->addStretch(1);
  QScrollArea* scroll = seeThroughScrollArea(content, this);
  page->addWidget(scroll, 1);

  // Both calls are needed: _retranslate sets the fixed texts, _render those that contain order
  // data or the error.
  connect(&_language, &AppLanguage::changed, this, [this] {
    _retranslate();
    _render();
  });
  connect(&_lifecycle, &AppLifecycle::resumedChanged, this, &PaymentScreen::_onResumedChanged);
  _retranslate();
  // Before the first drawing, so a paid order never flashes the refresh button.
  if (_order.isPaid()) _notifyPaid();
  _render();
  _armTimer();
}

PaymentScreen::~PaymentScreen() = default;

void PaymentScreen::_armTimer() {
  _timer = _clock.startTimer(kTickInterval, [this] {
    // This callback belongs to the timer that is firing, and _armTimer assigns a new one to
    // _timer. Moving the old one to _firedTimer keeps it until the next tick, so the running
    // callback is not destroyed under itself.
    _firedTimer = std::move(_timer);
    _armTimer();
    _tick();
  });
}

void PaymentScreen::_tick() {
  // Time spent in the background neither moves the countdown on screen nor counts toward a poll.
  if (!_isForeground) return;
  // Redrawing moves the countdown, and once it reaches 0 takes the QR code and address away
  // without waiting for a poll.
  _render();
  ++_ticks;
  // _ticks is raised first, so polls fall on ticks 5, 10, 15 and not at the very start.
  if (_ticks % kPollEveryTicks == 0) _poll();
}

void PaymentScreen::_onResumedChanged(bool resumed) {
  // Stored before _poll, which refuses to run while _isForeground is false.
  _isForeground = resumed;
  if (resumed) _poll();
}

QCoro::Task<void> PaymentScreen::_poll() {
  // _isPolling stays set through the report to _onPaid below, so a slow request or report is not
  // joined by a second poll. Once the order is paid or expired, shouldPoll ends the polling for
  // good.
  if (_isPolling || !_order.shouldPoll() || !_isForeground || !_refreshOrder) co_return;
  QPointer<PaymentScreen> self(this);
  _isPolling = true;
  const QString shownId = _order.id;
  bool failed = false;
  std::optional<PaymentOrder> answer;
  try {
    answer = co_await _lifetime.guard(_refreshOrder());
  } catch (const OperationCancelled&) {
    co_return;  // the page went away
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  // answer holds a value when failed is false, so the dereference is valid. A different id counts
  // as a failure and leaves the order on screen unchanged.
  if (!failed && answer->id != shownId) failed = true;  // an answer for another order
  if (failed) {
    // The last good order stays in place and a later tick tries again. _error keeps the
    // untranslated text, so errorText can follow a language change.
    _error = QStringLiteral("订单查询失败，正在自动重试");
    _isPolling = false;
    _render();
    co_return;
  }
  // Taken before _order is overwritten, so the announcement is made on the change to paid.
  const bool paidNow = answer->isPaid() && !_order.isPaid();
  _order = std::move(*answer);
  _error.reset();
  _render();
  // Must follow _render, which puts the new status line into the label.
  if (paidNow) announce(this, _status->text());
  if (_order.isPaid()) {
    co_await _notifyPaid();
    // The page can be closed while the report is awaited, so self is tested again before
    // _isPolling is written.
    if (!self) co_return;
  }
  _isPolling = false;
}

// Reports a paid order through _onPaid, from the constructor, the poll or the refresh button.
// _paidNotified is set before the wait, so a second call during it returns at once; a failure
// clears it, which brings the button back and allows another try.
QCoro::Task<void> PaymentScreen::_notifyPaid() {
  if (_paidNotified || !_onPaid) co_return;
  QPointer<PaymentScreen> self(this);
  _paidNotified = true;
  // The refresh button is only for a report that failed; the poll drew it before this one ran.
  _render();
  bool failed = false;
  try {
    co_await _lifetime.guard(_onPaid());
  } catch (const OperationCancelled&) {
    co_return;
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  if (failed) {
    _error = QStringLiteral("付款已确认，订阅刷新失败，请重试");
    _paidNotified = false;
    _render();
  } else if (_error) {
    // A success after a failed try clears the old message.
    _error.reset();
    _render();
  }
}

// Computed from the clock at the time of the call, so the answer can be newer than what the last
// tick drew.
bool PaymentScreen::canPay() const {
  return payment_rules::canPay(_order, payment_rules::secondsLeft(_order, _clock.nowUtc()));
}

QString PaymentScreen::statusText() const {
  return payment_rules::statusLine(_order, payment_rules::secondsLeft(_order, _clock.nowUtc()));
}

QString PaymentScreen::errorText() const { return _error ? i18n::tr(*_error) : QString(); }

// Draws the page from _order, _error, _paidNotified and the clock, and can be repeated at will.
// The time is read once, so the countdown, pay block and status line agree within one drawing.
void PaymentScreen::_render() {
  const int left = payment_rules::secondsLeft(_order, _clock.nowUtc());
  const bool payable = payment_rules::canPay(_order, left);
  _planName->setText(_order.planName);
  _network->setText(_order.isTestnet() ? QStringLiteral("Nile TESTNET · test USDT (TRC20)")
                                       : QStringLiteral("TRON · USDT (TRC20)"));
  _testnetWarning->setVisible(_order.isTestnet());
  _addressPending->setVisible(_order.address.isEmpty());
  _confirming->setVisible(_order.gatewayStatus == QLatin1String("CONFIRMING"));
  _amount->setText(_order.amount() + QStringLiteral(" USDT"));
  _received->setText(i18n::tr(QStringLiteral("已到账 {0} USDT"), {_order.receivedAmount()}));
  _status->setText(payment_rules::statusLine(_order, left));

  _payBlock->setVisible(payable);
  // The code and the address go together, so a stale address is never left beside a new code.
  _qr->setText(payable ? _order.address : QString());
  _address->setText(payable ? _order.address : QString());
  // The gateway payment id chooses the text: without one, the payer is told to send the exact
  // six-decimal amount in a single transfer.
  _instructions->setText(
      _order.gatewayPaymentId.isEmpty()
          ? i18n::tr(
                QStringLiteral("仅向本订单地址一次性发送 TRON 网络的 "
                               "USDT（TRC20）。必须精确支付页面显示的六位小数金额，手续费另付；拆分"
                               "或错误金额无法自动识别。到账确认后将自动开通订阅，无需手动确认。"))
          : i18n::tr(QStringLiteral("请按订单金额向本订单地址发送对应网络的 "
                                    "USDT（TRC20），手续费另付。确认到账后自动开通订阅。")));

  _errorLabel->setVisible(_error.has_value());
  _errorLabel->setText(errorText());
  // Visible for a paid order whose report is neither running nor done.
  _refreshSubscription->setVisible(_order.isPaid() && !_paidNotified);
  _orderId->setText(i18n::tr(QStringLiteral("订单号：{0}"), {_order.id}));
}

void PaymentScreen::_retranslate() {
  _topBar->setTitle(i18n::tr(QStringLiteral("USDT 支付")));
  _testnetWarning->setText(
      i18n::tr(QStringLiteral("当前为 Nile 测试网，仅使用测试币，请勿转入真实资金。")));
  _addressPending->setText(
      i18n::tr(QStringLiteral("收款地址正在核对，请稍后刷新，不要向旧地址转账。")));
  _confirming->setText(i18n::tr(QStringLiteral("已检测到转账，正在等待链上确认，请勿重复付款。")));
  _qr->setAccessibleName(i18n::tr(QStringLiteral("USDT TRC20 收款地址二维码")));
  _copyAddress->setText(i18n::tr(QStringLiteral("复制收款地址")));
  _copyAddress->setAccessibleName(_copyAddress->text());
  _refreshSubscription->setText(i18n::tr(QStringLiteral("刷新订阅")));
  _refreshSubscription->setAccessibleName(_refreshSubscription->text());
}

}  // namespace ferrowyn::ui
