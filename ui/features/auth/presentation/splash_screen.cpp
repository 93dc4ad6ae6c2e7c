/*
 * Draws the start-up page and keeps it in step with the AuthController. SplashScreen::_sync() runs
 * once at the end of construction and again on each change of the auth state or language, and
 * works out from the state whether the ring, the retry button or the recovery notice is shown. The
 * notice is created only for a network failure and asks its question in a coroutine of its own.
 * The boat is painted by hand and depends on no state.
 */
#include "ui/features/auth/presentation/splash_screen.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/core/localization/app_language.h"
#include "ui/core/localization/translate.h"
#include "ui/features/auth/presentation/auth_controller.h"
#include "ui/features/auth/presentation/auth_form_rules.h"
#include "ui/features/auth/presentation/auth_page_parts.h"
#include "ui/shared/widgets/progress_ring.h"
#include "ui/shared/widgets/see_through_scroll_area.h"

namespace ferrowyn::ui {

namespace parts = auth_page_parts;

SplashBoat::SplashBoat(QWidget* parent) : QWidget(parent) {
  setFixedSize(112, 112);
  setAccessibleName(QString());  // decoration only
}

void SplashBoat::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.save();
  // Maps the 112-unit design square onto the widget; at the fixed size of 112 the factor is 1.
  painter.scale(width() / 112.0, height() / 112.0);
  painter.setPen(Qt::NoPen);
  painter.setOpacity(0.85);
  painter.setBrush(QColor::fromRgba(0xFFF3F1E8));
  // A radius of 54 around 56 leaves 2 units free on each side, so the smoothed edge is not cut
  // off.
  painter.drawEllipse(QPointF(56, 56), 54, 54);
  // Only the disc is translucent; the boat on top of it is painted solid.
  painter.setOpacity(1.0);
  QPainterPath hull(QPointF(28, 75));
  hull.quadTo(QPointF(56, 82), QPointF(84, 75));
  hull.lineTo(QPointF(72, 87));
  hull.quadTo(QPointF(56, 91), QPointF(40, 87));
  hull.closeSubpath();
  painter.fillPath(hull, QColor::fromRgba(0xFF41564E));
  QPainterPath mainSail;
  mainSail.moveTo(56, 25);
  mainSail.lineTo(56, 70);
  mainSail.lineTo(32, 70);
  mainSail.closeSubpath();
  painter.fillPath(mainSail, QColor::fromRgba(0xFF6E8B83));
  QPainterPath foreSail;
  foreSail.moveTo(61, 36);
  foreSail.lineTo(81, 70);
  foreSail.lineTo(61, 70);
  foreSail.closeSubpath();
  painter.fillPath(foreSail, QColor::fromRgba(0xFF9FB6AF));
  painter.setPen(QPen(QColor::fromRgba(0xFF41564E), 1.5));
  // Drawn after the main sail, whose straight edge also lies at x = 56, so the mast covers that
  // edge. The hull's curved top passes x = 56 at 0.25·75 + 0.5·82 + 0.25·75 = 78.5, so a mast
  // ending at 78 meets it.
  painter.drawLine(QPointF(56, 24), QPointF(56, 78));
  painter.setPen(QPen(QColor::fromRgba(0xFF9FB6AF), 1.0));
  painter.drawLine(QPointF(33, 95), QPointF(79, 95));
  painter.restore();
}

TunnelRecoveryNotice::TunnelRecoveryNotice(Ask ask, QWidget* parent)
    : QWidget(parent), _ask(std::move(ask)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 0);
  _text = parts::line(this);
  _text->setAlignment(Qt::AlignCenter);
  column->addWidget(_text);
  retranslate();
  // An explicit hide() keeps the notice hidden when its parent card is shown; only _load() lifts
  // it.
  hide();
  _load();
}

void TunnelRecoveryNotice::retranslate() {
  _text->setText(i18n::tr(QStringLiteral(
      "上次 VPN 连接可能异常中断。若更新后持续无法联网，请重启手机再试，无需先卸载。以后更新前请先正常断开 VPN。")));
}

QCoro::Task<void> TunnelRecoveryNotice::_load() {
  // Without a question to ask, the notice simply stays hidden.
  if (!_ask) co_return;
  QPointer<TunnelRecoveryNotice> self(this);
  bool required = false;
  try {
    required = co_await _ask();
  } catch (...) {
    co_return;  // only ends the load
  }
  // The splash page may have deleted the notice while the answer was pending.
  if (!self) co_return;
  // Kept apart from isVisible(), which is also false whenever a parent is hidden.
  _visible = required;
  setVisible(required);
}

SplashScreen::SplashScreen(AuthController& auth, std::function<void()> onRetry,
                           TunnelRecoveryNotice::Ask askRecovery, AppLanguage& language,
                           Ticker* ticker, QWidget* parent)
    : QWidget(parent),
      _auth(auth),
      _onRetry(std::move(onRetry)),
      _askRecovery(std::move(askRecovery)) {
  auto* content = new QWidget();
  auto* centre = new QVBoxLayout(content);
  // This stretch and its twin below the column share the spare height equally and so centre the
  // content vertically.
  centre->addStretch(1);
  auto* column = new QVBoxLayout();
  column->setSpacing(12);
  column->addWidget(new SplashBoat(content), 0, Qt::AlignHCenter);
  _title = parts::heading(content);
  _title->setAlignment(Qt::AlignCenter);
  column->addWidget(_title);
  _line = parts::line(content);
  _line->setAlignment(Qt::AlignCenter);
  column->addWidget(_line);
  column->addSpacing(8);

  _card = new QWidget(content);
  _card->setObjectName(QStringLiteral("splashCard"));
  _card->setAttribute(Qt::WA_StyledBackground);
  // The selector names the card, so the background and rounding do not pass to the widgets inside
  // it.
  _card->setStyleSheet(QStringLiteral(
      "#splashCard { background: rgba(251, 250, 245, 215); border-radius: 24px; }"));
  _card->setMaximumWidth(420);
  auto* cardColumn = new QVBoxLayout(_card);
  cardColumn->setContentsMargins(24, 22, 24, 22);
  cardColumn->setSpacing(14);
  _status = parts::line(_card);
  _status->setAlignment(Qt::AlignCenter);
  _status->setAccessibleName(QStringLiteral("status"));
  cardColumn->addWidget(_status);
  _ring = new ProgressRing(ticker, 28, _card);
  cardColumn->addWidget(_ring, 0, Qt::AlignHCenter);
  _retry = parts::button(ButtonVariant::filled, _card);
  _retry->setMinimumHeight(44);
  connect(_retry, &QPushButton::clicked, this, [this] {
    if (_onRetry) _onRetry();
  });
  cardColumn->addWidget(_retry);
  column->addWidget(_card, 0, Qt::AlignHCenter);
  auto* bounded = new QWidget(content);
  bounded->setMaximumWidth(420);
  bounded->setLayout(column);
  centre->addWidget(bounded, 0, Qt::AlignHCenter);
  centre->addStretch(1);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(seeThroughScrollArea(content, this));

  connect(&_auth, &AuthController::changed, this, &SplashScreen::_sync);
  connect(&language, &AppLanguage::changed, this, &SplashScreen::_sync);
  _sync();
}

void SplashScreen::_sync() {
  const AuthState& state = _auth.state();
  _title->setText(i18n::tr(QStringLiteral("澜帆 VPN")));
  _line->setText(i18n::tr(QStringLiteral("山水之间，自在相连")));
  const QString status = i18n::tr(auth_form_rules::splashStatus(state));
  // A change signal that leaves the status as it was sends no accessibility event, so a screen
  // reader is not prompted again for the same text.
  if (status != _status->text()) {
    _status->setText(status);
    QAccessibleEvent changed(_status, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
  _status->setAccessibleName(status);
  _ring->setVisible(state.status == AuthStatus::authenticating);
  // An error counts as failed only when no attempt is running, so the ring and the retry button
  // are never shown together.
  const bool failed = state.error.has_value() && state.status != AuthStatus::authenticating;
  _retry->setVisible(failed);
  parts::setButtonText(_retry, i18n::tr(QStringLiteral("重试")));
  // failed is tested first, which guarantees that error holds a value when its type is read.
  const bool wantsNotice = failed && state.error->type() == AppExceptionType::network;
  if (wantsNotice && _notice == nullptr) {
    // _askRecovery is copied into the notice and kept here for the next one. A retry that starts
    // authenticating removes the notice, so a second network failure builds a new one, which asks
    // again.
    _notice = new TunnelRecoveryNotice(_askRecovery, _card);
    _card->layout()->addWidget(_notice);
  } else if (!wantsNotice && _notice != nullptr) {
    _notice->deleteLater();
    // Nulled at once although the deletion comes later, so neither the call below nor the next
    // _sync() uses the dying notice.
    _notice = nullptr;
  }
  if (_notice != nullptr) _notice->retranslate();
}

}  // namespace ferrowyn::ui
