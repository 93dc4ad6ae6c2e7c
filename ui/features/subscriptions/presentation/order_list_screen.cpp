/*
 * Shows the user's orders as a column of clickable rows, with separate pages for the first load, a
 * failure and an empty answer. Each reload takes a new generation number and starts _load, which
 * awaits the callback, stores the outcome and lets _render choose the page from _failed and
 * _orders. Row widgets are built lazily by _render, so code that makes them outdated drops
 * _listHolder and has the page rendered again. Awaited callbacks are guarded by _lifetime, and the
 * page is checked for existence before its members are touched.
 */
#include "ui/features/subscriptions/presentation/order_list_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/features/subscriptions/presentation/payment_rules.h"
#include "ui/shared/accessibility/announce.h"
#include "ui/shared/background/landscape_backdrop.h"
#include "ui/shared/keyboard/busy_control.h"
#include "ui/shared/keyboard/keyboard_mark.h"
#include "ui/shared/localization/toolkit_texts.h"
#include "ui/shared/shell/ink_top_bar.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"
#include "ui/shared/widgets/eliding_label.h"
#include "ui/shared/widgets/progress_ring.h"
#include "ui/shared/widgets/see_through_scroll_area.h"
#include "ui/shared/widgets/text_label.h"

namespace ferrowyn::ui {
namespace {

constexpr int kListWidth = 560;

// Labels let the mouse through, so hover and clicks inside a row reach the button beneath them.
QLabel* makeLabel(const QString& text, TextRole role, QColor color, QWidget* parent) {
  QLabel* label = textLabel(text, role, color, parent);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// One order: the whole row is one button to pointer, keyboard and accessibility alike.
class OrderRow : public QPushButton {
 public:
  OrderRow(const PaymentOrder& order, QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(68);
    const QString subtitle = i18n::tr(QStringLiteral("{0} USDT · {1}"),
                                      {order.amount(), payment_rules::statusWord(order.status)});
    // The visible texts are child labels and the button has no text of its own, so assistive tools
    // need the name set here.
    setAccessibleName(order.planName + QStringLiteral(" · ") + subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 12, 10);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // One line: a long plan name is cut with an ellipsis (the payment page shows it whole).
    auto* title = new ElidingLabel(this);
    title->setFont(textFont(TextRole::titleMedium));
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, inkColors().ink);
    title->setPalette(ink);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setFullText(order.planName);
    texts->addWidget(title);
    texts->addWidget(makeLabel(subtitle, TextRole::bodyMedium, appColors().onSurfaceVariant, this));
    row->addLayout(texts, 1);
    auto* chevron = makeLabel(iconText(icons::chevronRight), TextRole::labelLarge,
                              appColors().onSurfaceVariant, this);
    chevron->setFont(iconFont(24));
    row->addWidget(chevron);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFB, 0xFA, 0xF5, underMouse() ? 250 : 232));
    const bool focused = hasKeyboardFocus(*this);
    painter.setPen(
        QPen(focused ? appColors().primary : appColors().outlineVariant, focused ? 2.0 : 1.0));
    // The pen is up to 2 pixels wide and centred on the path, so the rectangle is pulled in by 1
    // to keep the stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
  }
};

}  // namespace

OrderListScreen::OrderListScreen(LoadOrders loadOrders, OnOpenOrder onOpenOrder,
                                 std::function<void()> onBack, AppLanguage& language,
                                 Ticker* ticker, QWidget* parent)
    : QWidget(parent),
      _loadOrders(std::move(loadOrders)),
      _onOpenOrder(std::move(onOpenOrder)),
      _language(language) {
  if (ticker != nullptr) addLandscapeBackdrop(*this, *ticker);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _topBar = new InkTopBar(QString(), std::move(onBack), this);
  _refresh = _topBar->addAction(icons::refresh);
  connect(_refresh, &QToolButton::clicked, this, &OrderListScreen::reload);
  page->addWidget(_topBar);

  // Page order matters: _render selects the progress page by index 0 and the retry page by index
  // 1. The empty panel follows, and the list is added later when there are rows.
  _body = new QStackedWidget(this);
  auto* progressPage = new QWidget(_body);
  auto* progressLayout = new QVBoxLayout(progressPage);
  _progress = new ProgressRing(ticker, 36, progressPage);
  progressLayout->addWidget(_progress, 0, Qt::AlignCenter);
  _body->addWidget(progressPage);

  auto* failedPage = new QWidget(_body);
  auto* failedLayout = new QVBoxLayout(failedPage);
  _retry = new QPushButton(failedPage);
  styleButton(*_retry, ButtonVariant::text);
  connect(_retry, &QPushButton::clicked, this, &OrderListScreen::reload);
  failedLayout->addWidget(_retry, 0, Qt::AlignCenter);
  _body->addWidget(failedPage);

  _emptyPanel = new QWidget(_body);
  auto* emptyLayout = new QVBoxLayout(_emptyPanel);
  _emptyLabel =
      makeLabel(QString(), TextRole::bodyLarge, appColors().onSurfaceVariant, _emptyPanel);
  emptyLayout->addWidget(_emptyLabel, 0, Qt::AlignCenter);
  _body->addWidget(_emptyPanel);
  page->addWidget(_body, 1);

  // _retranslate drops the rows, so _render must follow to build them again from the orders
  // already held, without a new request.
  connect(&_language, &AppLanguage::changed, this, [this] {
    _retranslate();
    _render();
  });
  _retranslate();
  reload();
}

// The task is not kept: a QCoro task starts at once and runs on after its handle is gone. The
// number passed lets _load recognise that a newer reload has begun.
void OrderListScreen::reload() {
  const int generation = ++_generation;
  _loading = true;
  _render();
  _load(generation);
}

QCoro::Task<void> OrderListScreen::_load(int generation) {
  QPointer<OrderListScreen> self(this);
  std::optional<QList<PaymentOrder>> orders;
  try {
    orders = co_await _lifetime.guard(_loadOrders());
  } catch (const OperationCancelled&) {
    co_return;
  } catch (...) {
    // Network, a changed session or a malformed order: the page shows only its own text.
  }
  // Two quick refreshes may run as generations 2 and 3; whichever finishes first, the answer to 2
  // finds _generation at 3 and is dropped. self is tested first because a destroyed page has no
  // _generation to read.
  if (!self || generation != _generation) co_return;
  // The retry keeps the keyboard through another failure, and gives it to the first row when the
  // rows take its place. A row that has it hands it to the row (or the retry) now in its place.
  const bool fromRetry = hasKeyboardInside(_retry);
  std::optional<KeyboardKeptThrough> keyboard;
  if (!fromRetry || orders) keyboard.emplace(_body);
  _loading = false;
  _failed = !orders.has_value();
  if (orders) {
    _orders = std::move(orders);
  } else {
    _orders.reset();
  }
  // _render builds rows only when _listHolder is null, so the outdated list goes first.
  // deleteLater postpones the deletion until control is back in the event loop, in case one of its
  // widgets is still handling an event.
  if (_listHolder != nullptr) {
    _body->removeWidget(_listHolder);
    _listHolder->hide();
    _listHolder->deleteLater();
    _listHolder = nullptr;
  }
  _render();
  if (_failed) announce(this, _retry->text());
  // An empty answer leaves no control on the page shown in _body, so the focus then falls back to
  // the first one on the whole screen.
  if (fromRetry && !_failed && !focusFirstControl(_body)) focusFirstControl(this);
}

// Opens an order and waits for its page to close. A failure is ignored and the list is reloaded
// all the same, since the order may have changed meanwhile; a cancelled wait skips the reload.
QCoro::Task<void> OrderListScreen::_open(PaymentOrder order) {
  if (!_onOpenOrder) co_return;
  QPointer<OrderListScreen> self(this);
  try {
    co_await _lifetime.guard(_onOpenOrder(std::move(order)));
  } catch (const OperationCancelled&) {
    co_return;
  } catch (...) {
  }
  if (self) reload();
}

QList<QPushButton*> OrderListScreen::rows() const {
  QList<QPushButton*> buttons;
  if (_listHolder == nullptr) return buttons;
  // OrderRow has no Q_OBJECT, so a search by meta-object cannot tell it from other push buttons;
  // dynamic_cast does.
  for (auto* button : _listHolder->findChildren<QPushButton*>()) {
    if (dynamic_cast<OrderRow*>(button) != nullptr) buttons.append(button);
  }
  return buttons;
}

void OrderListScreen::_render() {
  // A retry stays, busy, until its answer.
  setBusy(_retry, _loading);
  // _failed is tested before _orders, because after a failure _orders is empty as well and would
  // select the progress page.
  if (_failed) {
    _body->setCurrentIndex(1);
    return;
  }
  if (!_orders) {
    // Nothing answered yet: the first load.
    _body->setCurrentIndex(0);
    return;
  }
  if (_orders->isEmpty()) {
    _body->setCurrentWidget(_emptyPanel);
    return;
  }
  if (_listHolder == nullptr) {
    _listHolder = _list(*_orders);
    _body->addWidget(_listHolder);
  }
  _body->setCurrentWidget(_listHolder);
}

QWidget* OrderListScreen::_list(const QList<PaymentOrder>& orders) {
  auto* content = new QWidget;
  auto* outer = new QHBoxLayout(content);
  outer->setContentsMargins(16, 12, 16, 24);
  auto* holder = new QWidget(content);
  holder->setMaximumWidth(kListWidth);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  for (const PaymentOrder& order : orders) {
    auto* row = new OrderRow(order, holder);
    // The lambda holds its own copy of the order, as the loop's reference dies when _orders is
    // replaced.
    connect(row, &QPushButton::clicked, this, [this, order] { _open(order); });
    column->addWidget(row);
  }
  column->addStretch(1);
  outer->addStretch(1);
  // Stretch 100 against 1 and 1 gives the column nearly the full width until it reaches
  // kListWidth; wider space goes to both sides equally, which keeps it centred.
  outer->addWidget(holder, 100);
  outer->addStretch(1);
  QScrollArea* scroll = seeThroughScrollArea(content, _body);
  return scroll;
}

void OrderListScreen::_retranslate() {
  _topBar->setTitle(i18n::tr(QStringLiteral("我的订单")));
  _refresh->setAccessibleName(toolkitText(ToolkitText::refresh));
  _refresh->setToolTip(_refresh->accessibleName());
  _retry->setText(i18n::tr(QStringLiteral("订单加载失败，点击重试")));
  _retry->setAccessibleName(_retry->text());
  _emptyLabel->setText(i18n::tr(QStringLiteral("暂无订单")));
  // Rows carry translated status words.
  if (_listHolder != nullptr) {
    _body->removeWidget(_listHolder);
    _listHolder->deleteLater();
    _listHolder = nullptr;
  }
}

}  // namespace ferrowyn::ui
