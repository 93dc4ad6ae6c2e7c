#include "ui/shared/background/shanshui_background.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "ui/core/animation/curves.h"
#include "ui/core/animation/ticker.h"

namespace ferrowyn::ui {

ShanshuiBackground::ShanshuiBackground(Ticker& ticker, bool active, QWidget* parent)
    : QWidget(parent),
      _ticker(ticker),
      _active(active),
      _reveal(ticker, kRevealDuration, kFadeDuration),
      _clarity(_reveal, curves::easeOutCubic, curves::easeInCubic),
      _life(ticker, kLifeLoop) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  _reveal.setValue(active ? 1.0 : 0.0);
  _onValues();
  connect(&_reveal, &AnimationController::valueChanged, this, &ShanshuiBackground::_onValues);
  connect(&_life, &AnimationController::valueChanged, this, &ShanshuiBackground::_onValues);
  connect(&_reveal, &AnimationController::runEnded, this, &ShanshuiBackground::_onRevealEnded);
  connect(&_ticker, &Ticker::gatesChanged, this, &ShanshuiBackground::_syncMotion);
  _syncMotion();
}

void ShanshuiBackground::setActive(bool active) {
  if (active == _active) return;
  _active = active;
  _syncMotion();
}

void ShanshuiBackground::_syncMotion() {
  if (!_ticker.isResumed() || !_ticker.tickerModeEnabled() || _ticker.animationsDisabled()) {
    _reveal.stop();
    _life.stop();
    if (_ticker.animationsDisabled()) {
      _reveal.setValue(_active ? 1.0 : 0.0);
      _life.setValue(0.0);
    }
    return;
  }
  if (_active) {
    if (!_life.isRepeating()) _life.repeat();
    const bool revealing = _reveal.isAnimating() && _reveal.status() == AnimationStatus::forward;
    if (_reveal.value() < 1.0 && !revealing) _reveal.forward();
    return;
  }
  if (_reveal.value() > 0.0) {
    const bool fading = _reveal.isAnimating() && _reveal.status() == AnimationStatus::reverse;
    if (!fading) _reveal.reverse();
  } else {
    _life.stop();
  }
}

void ShanshuiBackground::_onRevealEnded() {
  // The fade has ended (or was cut short): the loop ends with it once the picture is pale.
  if (!_active && _reveal.value() == 0.0) _life.stop();
}

void ShanshuiBackground::_onValues() {
  const double c = std::clamp(_clarity.value(), 0.0, 1.0);
  const double p = _life.value();
  if (c != _shownClarity) {
    _shownClarity = c;
    _shownPhase = p;
    update();
  } else if (p != _shownPhase) {
    _shownPhase = p;
    // The pale picture does not move; a clear one moves only around its birds and water.
    if (_shownClarity > 0) update(ShanshuiPainter::movingArea(size()));
  }
}

void ShanshuiBackground::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (const QRect& area : event->region())
    _painter.paint(painter, size(), devicePixelRatioF(), _shownClarity, _shownPhase, area);
}

}  // namespace ferrowyn::ui
