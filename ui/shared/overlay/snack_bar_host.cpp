/*
 * Shows a window's messages one after another in a bar at its bottom edge. showSnackBar() queues a
 * message, and _showNext() moves the front one into _current, fills the label and buttons, places
 * the widget and starts its timer if it has a duration. The buttons, the timeout, hideCurrent()
 * and clear() all end in _close(), which empties _current and calls _showNext() again, so the
 * queue drains until the widget hides. _current is the shared state: placing, painting and closing
 * do nothing without it.
 */
#include "ui/shared/overlay/snack_bar_host.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "ui/core/time/system_clock.h"
#include "ui/shared/accessibility/notification.h"
#include "ui/shared/keyboard/keyboard_owner.h"
#include "ui/shared/localization/toolkit_texts.h"
#include "ui/shared/overlay/overlay_layer.h"
#include "ui/shared/theme/color_scheme.h"
#include "ui/shared/theme/icons.h"
#include "ui/shared/theme/type_scale.h"

namespace ferrowyn::ui {
namespace {

constexpr int kFloatingMargin = 16;
constexpr int kFloatingMaxWidth = 600;
constexpr int kFloatingMinWidth = 344;
constexpr int kShadow = 6;

// Null when the caller supplies a clock; the host then only refers to that clock, which must
// outlive it.
std::unique_ptr<Clock> ownClockUnless(Clock* clock) {
  return clock != nullptr ? nullptr : std::make_unique<SystemClock>();
}

}  // namespace

// Looks only at direct children of the top-level window, under any object name, so a host deeper
// in the tree is not found.
SnackBarHost* SnackBarHost::find(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  return widget->window()->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly);
}

// Unlike find(), needs a non-null widget. The new host is a child of the window, which deletes it.
SnackBarHost* SnackBarHost::of(QWidget* widget) {
  if (SnackBarHost* host = find(widget)) return host;
  return new SnackBarHost(widget->window());
}

// _ownClock is declared before _clock, so it is already built when _clock binds to it.
SnackBarHost::SnackBarHost(QWidget* window, Clock* clock)
    : QWidget(window),
      _ownClock(ownClockUnless(clock)),
      _clock(clock != nullptr ? *clock : *_ownClock),
      _message(new QLabel(this)),
      _actionButton(new QPushButton(this)),
      _closeButton(new QToolButton(this)) {
  // Heard as a screen reader hears every announcement: a notification named by its message.
  markAsNotification(this);
  setObjectName(QStringLiteral("snackBarHost"));
  // The keyboard only passes through; when the bar goes, it goes back to where it came from.
  markKeyboardScope(this, KeyboardScope::passing);
  setAttribute(Qt::WA_TranslucentBackground);
  const ColorScheme& c = appColors();

  auto* row = new QHBoxLayout(this);
  row->setSpacing(4);
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setFont(textFont(TextRole::bodyMedium));
  _message->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(c.onInverseSurface)));
  _message->setMinimumHeight(24);
  row->addWidget(_message, 1);

  _actionButton->setFont(textFont(TextRole::labelLarge));
  _actionButton->setCursor(Qt::PointingHandCursor);
  _actionButton->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                     " border-radius: 18px; padding: 0 12px; min-height: 36px; }"
                     "QPushButton:hover { background: %2; }")
          .arg(cssColor(c.inversePrimary), cssColor(QColor(255, 255, 255, 24))));
  connect(_actionButton, &QPushButton::clicked, this, [this] {
    if (!_current) return;
    // Copied first because _close() destroys _current and the function with it. The action
    // therefore runs after the next message, if there is one, has taken the bar.
    const auto onAction = _current->onAction;
    _close(SnackBarClosedReason::action);
    if (onAction) onAction();
  });
  row->addWidget(_actionButton, 0, Qt::AlignVCenter);

  _closeButton->setFont(iconFont(20));
  _closeButton->setText(iconText(icons::close));
  _closeButton->setCursor(Qt::PointingHandCursor);
  _closeButton->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; background: transparent; border: none;"
                     " border-radius: 18px; min-width: 36px; min-height: 36px; }"
                     "QToolButton:hover { background: %2; }")
          .arg(cssColor(c.onInverseSurface), cssColor(QColor(255, 255, 255, 24))));
  connect(_closeButton, &QToolButton::clicked, this, [this] { _close(SnackBarClosedReason::dismiss); });
  row->addWidget(_closeButton, 0, Qt::AlignVCenter);

  // An explicit hide keeps the empty bar from appearing along with the window when that is first
  // shown.
  hide();
  window->installEventFilter(this);
}

SnackBarHost::~SnackBarHost() = default;

void SnackBarHost::showSnackBar(SnackBar bar) {
  _queue.push_back(std::move(bar));
  if (!_current) _showNext();
}

void SnackBarHost::hideCurrent() {
  if (_current) _close(SnackBarClosedReason::hide);
}

void SnackBarHost::clear() {
  // Emptied before closing, since _close() would otherwise bring up the next queued message.
  _queue.clear();
  if (_current) _close(SnackBarClosedReason::remove);
}

void SnackBarHost::_showNext() {
  if (_queue.empty()) {
    QWidget::hide();
    return;
  }
  _current = std::move(_queue.front());
  _queue.pop_front();
  const SnackBar& bar = *_current;
  _message->setText(bar.message);
  _message->setAccessibleName(bar.message);
  _actionButton->setText(bar.actionLabel);
  _actionButton->setAccessibleName(bar.actionLabel);
  _actionButton->setVisible(!bar.actionLabel.isEmpty());
  const bool persistent = !bar.duration.has_value();
  _closeButton->setVisible(persistent);
  _closeButton->setAccessibleName(toolkitText(ToolkitText::close));
  _closeButton->setToolTip(toolkitText(ToolkitText::close));

  const bool floating = bar.behavior == SnackBarBehavior::floating;
  const int inset = floating ? kShadow : 0;
  // A floating bar keeps 6 px inside its own rectangle for the shadow, and a button narrows the
  // right padding from 16 to 8. Floating and persistent gives 22, 12, 14, 12; fixed without
  // buttons gives 16, 6, 16, 6.
  layout()->setContentsMargins(inset + 16, inset + 6, inset + (persistent || !bar.actionLabel.isEmpty() ? 8 : 16), inset + 6);

  // Must follow the texts, button visibility and margins, all of which it measures.
  _place();
  showNotification(this, bar.message);
  raise();
  // Dialogs stay above snack bars.
  if (OverlayLayer* layer = OverlayLayer::find(this); layer != nullptr && layer->isVisible()) {
    layer->raise();
  }
  if (bar.duration) {
    _timer = _clock.startTimer(*bar.duration, [this] {
      // _close() resets _timer, which would destroy this timer while its callback is still
      // running.
      _firedTimer = std::move(_timer);
      _close(SnackBarClosedReason::timeout);
    });
  }
  emit shown(bar.message);
}

void SnackBarHost::_close(SnackBarClosedReason reason) {
  if (!_current) return;
  keyboardLeaves(this);
  // Stops a bar closed early from leaving a timer that would close its successor.
  _timer.reset();
  const QString message = _current->message;
  _current.reset();
  emit closed(message, reason);
  _showNext();
}

void SnackBarHost::_place() {
  QWidget* window = parentWidget();
  if (window == nullptr || !_current) return;
  const bool floating = _current->behavior == SnackBarBehavior::floating;
  int width = window->width();
  if (floating) {
    // As wide as the message on one line needs, within the floating limits.
    const QMargins m = layout()->contentsMargins();
    int wanted = m.left() + m.right() +
                 QFontMetrics(_message->font()).horizontalAdvance(_current->message) + 8;
    // isHidden() reflects each button's own setting, whereas isVisible() would be false while the
    // host itself is hidden.
    for (QWidget* button : {static_cast<QWidget*>(_actionButton), static_cast<QWidget*>(_closeButton)}) {
      if (!button->isHidden()) wanted += button->sizeHint().width() + layout()->spacing();
    }
    width = std::clamp(wanted, kFloatingMinWidth + 2 * kShadow, kFloatingMaxWidth + 2 * kShadow);
    // Applied last, so a narrow window overrides the minimum: a 200 px text without buttons wants
    // 252, is raised to 356, and in a 340 px window ends at 320, a 308 px card with 16 px either
    // side.
    width = std::min(width, window->width() - 2 * (kFloatingMargin - kShadow));
  }
  // The wrapped label makes height depend on width; the layout's minimum is the floor.
  const int height = std::max(heightForWidth(width), layout()->minimumSize().height());
  const int x = (window->width() - width) / 2;
  const int y = window->height() - height - (floating ? kFloatingMargin - kShadow : 0);
  setGeometry(x, y, width, height);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed, so the window still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
  return QWidget::eventFilter(watched, event);
}

void SnackBarHost::paintEvent(QPaintEvent*) {
  if (!_current) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const ColorScheme& c = appColors();
  if (_current->behavior == SnackBarBehavior::fixed) {
    painter.fillRect(rect(), c.inverseSurface);
    return;
  }
  const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
  // Draws from the outermost ring inwards with rising alpha, about 0.006 to 0.035, and the
  // overlaps darken towards the card. The largest ring reaches 4.8 px below, within the 6 px
  // inset, so nothing is clipped.
  for (int i = kShadow; i > 0; --i) {
    QColor shadow = c.shadow;
    shadow.setAlphaF(0.035f * static_cast<float>(kShadow - i + 1) / kShadow);
    painter.setBrush(shadow);
    painter.drawRoundedRect(card.adjusted(-i * 0.5, -i * 0.3, i * 0.5, i * 0.8), 4 + i * 0.5, 4 + i * 0.5);
  }
  painter.setBrush(c.inverseSurface);
  painter.drawRoundedRect(card, 4, 4);
}

}  // namespace ferrowyn::ui
