#include "ui/shared/background/shanshui_background.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "ui/core/animation/curves.h"
#include "ui/core/animation/ticker.h"
#include "ui/shared/background/shanshui_still_builder.h"

namespace ferrowyn::ui {

ShanshuiBackground::ShanshuiBackground(Ticker& ticker, bool active, QWidget* parent)
    : QWidget(parent),
      _ticker(ticker),
      _active(active),
      _reveal(ticker, kRevealDuration, kFadeDuration),
      _clarity(_reveal, curves::easeOutCubic, curves::easeInCubic),
      _life(ticker, kLifeLoop),
      _appear(ticker, kAppearDuration) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  _reveal.setValue(active ? 1.0 : 0.0);
  _onValues();
  connect(&_reveal, &AnimationController::valueChanged, this, &ShanshuiBackground::_onValues);
  connect(&_life, &AnimationController::valueChanged, this, &ShanshuiBackground::_onValues);
  connect(&_reveal, &AnimationController::runEnded, this, &ShanshuiBackground::_onRevealEnded);
  connect(&_ticker, &Ticker::gatesChanged, this, &ShanshuiBackground::_syncMotion);
  _appear.setValue(1.0);
  connect(&_appear, &AnimationController::valueChanged, this, [this] { _repaint(rect()); });
  _syncMotion();
}

ShanshuiBackground::~ShanshuiBackground() = default;

void ShanshuiBackground::setActive(bool active) {
  if (active == _active) return;
  _active = active;
  if (_builder) _requestPictures();
  _syncMotion();
}

void ShanshuiBackground::buildAhead(QSize expected, qreal devicePixelRatio) {
  if (!_builder) {
    _builder = std::make_unique<ShanshuiStillBuilder>();
    connect(_builder.get(), &ShanshuiStillBuilder::built, this, &ShanshuiBackground::_onBuilt);
    _painter.setBuildsPictures(false);
  }
  _builder->build(expected, devicePixelRatio, _active || _shownClarity > 0);
}

bool ShanshuiBackground::holdsPicture(bool clear) const {
  return _painter.hasPicture(size(), devicePixelRatioF(), clear);
}

bool ShanshuiBackground::isLandscapeShown() const {
  if (!_builder) return true;
  return _painter.hasPicture(size(), devicePixelRatioF(), false) && _appear.value() >= 1.0;
}

void ShanshuiBackground::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit pictureChanged(rect());
  if (_builder) _requestPictures();
}

void ShanshuiBackground::_requestPictures() {
  // The clear picture as well once the landscape is or has been on its way to clear.
  _builder->build(size(), devicePixelRatioF(), _active || _shownClarity > 0);
}

bool ShanshuiBackground::_takeBuiltPictures() {
  const qreal dpr = devicePixelRatioF();
  if (_builder->size() != size() || _builder->devicePixelRatio() != dpr) return false;
  bool taken = false;
  for (const bool clear : {false, true}) {
    const QImage& picture = clear ? _builder->clear() : _builder->pale();
    if (!picture.isNull() && !_painter.hasPicture(size(), dpr, clear)) {
      _painter.adopt(size(), dpr, clear, picture);
      taken = true;
    }
  }
  return taken;
}

void ShanshuiBackground::_onBuilt() {
  const bool hadLandscape = _painter.hasPicture(size(), devicePixelRatioF(), false);
  if (!_takeBuiltPictures()) return;
  if (!hadLandscape && _paperShown && _ticker.isResumed() && _ticker.tickerModeEnabled() &&
      !_ticker.animationsDisabled()) {
    // The paper has been on screen: the landscape comes up over it instead of popping in.
    _appear.setValue(0.0);
    _appear.forward();
  }
  _repaint(rect());
}

void ShanshuiBackground::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit pictureChanged(rect());
  _shown = true;
  // Pictures let go at a hide are built again; a build ahead for the coming size is left alone.
  if (_builder && _builder->size().isEmpty()) _requestPictures();
  _syncMotion();
}

void ShanshuiBackground::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit pictureChanged(rect());
  _shown = false;
  // Hidden itself or with its page, not with its window: its pictures are megabytes that
  // nobody sees. Built ahead, they are built again when it shows and come up over the paper.
  if (_builder && !isWindow() && !isVisibleTo(window())) {
    _builder->forget();
    _painter.release();
  }
  _syncMotion();
}

void ShanshuiBackground::_syncMotion() {
  if (!_ticker.isResumed() || !_shown || !_ticker.tickerModeEnabled() ||
      _ticker.animationsDisabled()) {
    _reveal.stop();
    _life.stop();
    if (_ticker.animationsDisabled()) {
      _reveal.setValue(_active ? 1.0 : 0.0);
      _life.setValue(0.0);
      _painter.settle(_active ? 1.0 : 0.0);
    }
    return;
  }
  // By the run's direction, not its value: a run started in this frame has not moved yet.
  const bool revealing = _reveal.isAnimating() && _reveal.status() == AnimationStatus::forward;
  const bool fading = _reveal.isAnimating() && _reveal.status() == AnimationStatus::reverse;
  if (_active) {
    if (!_life.isRepeating()) _life.repeat();
    if (!revealing && (fading || _reveal.value() < 1.0)) _turn(true);
    return;
  }
  if (fading) return;
  if (revealing || _reveal.value() > 0.0) {
    _turn(false);
  } else {
    _life.stop();
  }
}

void ShanshuiBackground::_turn(bool towardsClear) {
  if (_awaitsPicture(towardsClear)) {
    // Until the picture is there it stays where it is, rather than run on the other way.
    _reveal.stop();
    return;
  }
  if (towardsClear) {
    _reveal.forward();
  } else {
    _reveal.reverse();
  }
  // Both pictures show until it settles at an end; a run with nothing to cover has settled.
  if (_reveal.isAnimating()) _painter.holdPictures();
}

// A settled landscape keeps only the picture it shows; the one a reveal (clear) or a fade (pale)
// starts with would be built in its first frame, on the window thread. It is built on the
// worker first, and the transition starts when it is there.
bool ShanshuiBackground::_awaitsPicture(bool clear) {
  const qreal dpr = devicePixelRatioF();
  // Not on screen, it paints nothing the transition could wait for.
  if (_builder || !isVisible() || size().isEmpty() || _painter.hasPicture(size(), dpr, clear)) {
    return false;
  }
  if (!_pictureBuilder) {
    _pictureBuilder = std::make_unique<ShanshuiStillBuilder>();
    connect(_pictureBuilder.get(), &ShanshuiStillBuilder::built, this,
            &ShanshuiBackground::_onPictureBuilt);
  }
  if (clear) {
    _pictureBuilder->buildClear(size(), dpr);
  } else {
    _pictureBuilder->build(size(), dpr, false);
  }
  return true;
}

void ShanshuiBackground::_onPictureBuilt() {
  const qreal dpr = devicePixelRatioF();
  if (_pictureBuilder->size() == size() && _pictureBuilder->devicePixelRatio() == dpr) {
    for (const bool clear : {false, true}) {
      const QImage& picture = clear ? _pictureBuilder->clear() : _pictureBuilder->pale();
      if (!picture.isNull() && !_painter.hasPicture(size(), dpr, clear)) {
        _painter.adopt(size(), dpr, clear, picture);
      }
    }
  }
  // The painter holds it now; the builder keeps no copy.
  _pictureBuilder->forget();
  _syncMotion();
  // Turned back or frozen meanwhile, it may not be needed after all.
  if (!_reveal.isAnimating()) _painter.settle(_shownClarity);
}

void ShanshuiBackground::_onRevealEnded() {
  // The fade has ended (or was cut short): the loop ends with it once the picture is pale.
  if (!_active && _reveal.value() == 0.0) _life.stop();
  if (!_reveal.isAnimating()) _painter.settle(std::clamp(_clarity.value(), 0.0, 1.0));
}

void ShanshuiBackground::_onValues() {
  const double c = std::clamp(_clarity.value(), 0.0, 1.0);
  const double p = _life.value();
  if (c != _shownClarity) {
    _shownClarity = c;
    _shownPhase = p;
    _repaint(rect());
  } else if (p != _shownPhase) {
    _shownPhase = p;
    // The pale picture does not move; a clear one moves only around its birds and water.
    if (_shownClarity > 0) _repaint(ShanshuiPainter::movingArea(size()));
  }
}

void ShanshuiBackground::_repaint(const QRegion& area) {
  emit pictureChanged(area);
  update(area);
}

void ShanshuiBackground::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const qreal dpr = devicePixelRatioF();
  if (_builder) {
    // Pictures that arrived before the view had its size are taken up now.
    if (_takeBuiltPictures()) emit pictureChanged(rect());
    _paperShown = !_painter.hasPicture(size(), dpr, false);
    if (_paperShown) _appear.setValue(1.0);  // a fade cut short by a new size ends
  }
  const double appear = _appear.value();
  for (const QRect& area : event->region()) {
    if (appear < 1.0) {
      ShanshuiPainter::paintPaper(painter, size(), area);
      painter.setOpacity(appear);
    }
    _painter.paint(painter, size(), dpr, _shownClarity, _shownPhase, area);
    painter.setOpacity(1.0);
  }
}

}  // namespace ferrowyn::ui
