#include "ui/features/vpn/presentation/widgets/connect_orb.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "ui/core/animation/curves.h"
#include "ui/core/localization/translate.h"
#include "ui/shared/accessibility/pressable_accessible.h"
#include "ui/shared/theme/app_theme.h"
#include "ui/shared/theme/color_scheme.h"

namespace ferrowyn::ui {
namespace {

constexpr double kFrameGate = 0.032;
constexpr std::chrono::nanoseconds kFrameGap = std::chrono::milliseconds(32);
constexpr double kTransitionSeconds = 1.2;
constexpr double kTintSeconds = 0.6;
constexpr double kRippleRadiusSquared = 83.0 * 83.0;
constexpr double kRippleTop = 106;
// The keyboard's mark: a ring between the outer ring and the glow's edge, in design units.
constexpr double kFocusRingRadius = 106;
constexpr double kFocusRingWidth = 2;

bool isActive(TunnelState state) {
  return state == TunnelState::requestingPermission || state == TunnelState::issuingConfig ||
         state == TunnelState::connecting || state == TunnelState::connected;
}

double targetFor(TunnelState state) { return isActive(state) ? 1 : 0; }

QColor lerp(const QColor& a, const QColor& b, double t) {
  auto channel = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                          static_cast<float>(channel(a.greenF(), b.greenF())),
                          static_cast<float>(channel(a.blueF(), b.blueF())),
                          static_cast<float>(channel(a.alphaF(), b.alphaF())));
}

// Qt's raster engine hands every fill of more than about a hundred spans to the global thread
// pool in pieces, unless it runs on one of that pool's threads already: a frame is drawn there,
// in one hand-off instead of one for each of its fills.
template <typename Draw>
void drawOnRasterPool(Draw draw) {
  QSemaphore done;
  QThreadPool::globalInstance()->start([&] {
    draw();
    done.release();
  });
  done.acquire();
}

bool isTapKey(int key) {
  return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
         key == Qt::Key_Select;
}

// The orb as assistive technology sees it: a push button with a fixed name, the headline as
// its value and description, and the press action.
class ConnectOrbAccessible final : public PressableAccessible {
 public:
  explicit ConnectOrbAccessible(ConnectOrb* orb)
      : PressableAccessible(orb, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        return i18n::tr(QStringLiteral("澜帆连接"));
      case QAccessible::Value:
      case QAccessible::Description:
        return _orb()->headline();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  // Disabled while taps do not reach the action, though the widget itself stays enabled so
  // that it keeps the keyboard through its busy states; and disabled as a widget while an open
  // dialog blocks the window behind it.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.disabled = !pressable();
    return state;
  }

 protected:
  bool pressable() const override { return _orb()->isTapEnabled() && _orb()->isEnabled(); }
  void press() override { _orb()->activate(); }

 private:
  ConnectOrb* _orb() const { return static_cast<ConnectOrb*>(widget()); }
};

QAccessibleInterface* connectOrbAccessible(const QString&, QObject* object) {
  if (auto* orb = qobject_cast<ConnectOrb*>(object)) return new ConnectOrbAccessible(orb);
  return nullptr;
}

}  // namespace

QColor ConnectOrb::tintFor(TunnelState state) {
  switch (state) {
    case TunnelState::error:
      return QColor(0xFFB4685C);
    case TunnelState::connected:
      return QColor(0xFF52866A);
    case TunnelState::requestingPermission:
    case TunnelState::issuingConfig:
    case TunnelState::connecting:
    case TunnelState::disconnecting:
      return QColor(0xFFB29158);
    case TunnelState::idle:
      break;
  }
  return QColor(0xFF71978A);
}

ConnectOrb::ConnectOrb(Ticker& ticker, TunnelState state, QWidget* parent)
    : QWidget(parent), _ticker(ticker), _state(state) {
  static const bool accessibilityInstalled = [] {
    QAccessible::installFactory(connectOrbAccessible);
    return true;
  }();
  (void)accessibilityInstalled;

  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMaximumSize(kSize, kSize);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setAccessibleName(i18n::tr(QStringLiteral("澜帆连接")));

  _progress = _progressStart =
      (state == TunnelState::connected || state == TunnelState::disconnecting) ? 1 : 0;
  _progressTarget = targetFor(state);
  _tint = _fromTint = _targetTint = tintFor(state);
  _snapshot = _model.snapshot();

  _resumed = _ticker.isResumed();
  _tickerModeEnabled = _ticker.tickerModeEnabled();
  _animationsDisabled = _ticker.animationsDisabled();
  connect(&_ticker, &Ticker::gatesChanged, this, [this] {
    _resumed = _ticker.isResumed();
    _tickerModeEnabled = _ticker.tickerModeEnabled();
    _animationsDisabled = _ticker.animationsDisabled();
    _syncClock();
  });
  _refreshEnabled();
  _syncClock();
  _announcedHeadline = headline();
}

ConnectOrb::~ConnectOrb() = default;

QString ConnectOrb::headline() const {
  switch (_state) {
    case TunnelState::idle:
      return i18n::tr(QStringLiteral("开启澜帆"));
    case TunnelState::requestingPermission:
    case TunnelState::issuingConfig:
    case TunnelState::connecting:
      return i18n::tr(QStringLiteral("起航中"));
    case TunnelState::connected:
      return i18n::tr(QStringLiteral("已抵彼岸"));
    case TunnelState::disconnecting:
      return i18n::tr(QStringLiteral("归航中"));
    case TunnelState::error:
      break;
  }
  return i18n::tr(QStringLiteral("点按重试"));
}

bool ConnectOrb::isTapEnabled() const {
  if (!_onTap) return false;
  return isBusyTunnelState(_state) ? _reconnecting : true;
}

bool ConnectOrb::isAnimating() const {
  return _resumed && _shown && _tickerModeEnabled && !_animationsDisabled &&
         _state != TunnelState::error;
}

QRect ConnectOrb::drawingRect() const {
  const int side = std::min({width(), height(), kSize});
  return {(width() - side) / 2, (height() - side) / 2, side, side};
}

void ConnectOrb::setTunnelState(TunnelState state) {
  if (state == _state) return;
  _state = state;
  const double target = targetFor(state);
  if (target != _progressTarget) {
    _progressStart = _progress;
    _progressTarget = target;
    _transitionTime = 0;
  }
  _fromTint = _tint;
  _targetTint = tintFor(state);
  _tintTime = 0;
  if (state == TunnelState::error) {
    // Failure shows at once: flat water, the smallest boat, the error tint, no fading.
    _model.reset();
    _snapshot = _model.snapshot();
    _progress = _progressStart = _progressTarget = 0;
    _tint = _targetTint;
    _press = _pressTarget = 0;
  }
  _refreshEnabled();
  _syncClock();
  _announce();
  // The headline may change where no frame of the picture would.
  update(drawingRect());
}

void ConnectOrb::setReconnecting(bool reconnecting) {
  if (reconnecting == _reconnecting) return;
  _reconnecting = reconnecting;
  _refreshEnabled();
}

void ConnectOrb::setTapAction(TapAction action) {
  _onTap = std::move(action);
  _refreshEnabled();
}

// A busy orb is not disabled as a widget: Qt would send the keyboard on to the next control,
// and the next Space would press that instead of the orb once it shows its next state. It
// ignores taps instead, and takes no new focus until taps reach it again.
void ConnectOrb::_refreshEnabled() {
  const bool enabled = isTapEnabled();
  if (enabled == _tapsReach) return;
  _tapsReach = enabled;
  if (!enabled) {
    // Taps stop here; a press in progress is cancelled.
    _setPressTarget(0);
    _lastPointer.reset();
  }
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void ConnectOrb::_syncClock() {
  if (_animationsDisabled) {
    // The final picture at once.
    _model.reset();
    _snapshot = _model.snapshot();
    _progress = _progressStart = _progressTarget;
    _transitionTime = kTransitionSeconds;
    _tint = _targetTint;
    _tintTime = kTintSeconds;
    _press = _pressTarget = 0;
    _elapsed = 0;
  }
  const bool animate = isAnimating();
  if (animate && !_clock.isActive()) {
    _lastTick.reset();
    _clock = _ticker.subscribe([this](std::chrono::nanoseconds now) { _tick(now); });
  } else if (!animate && _clock.isActive()) {
    _clock.reset();
    _lastTick.reset();
    _lastPointer.reset();
  }
  _repaintIfChanged();
}

void ConnectOrb::_tick(std::chrono::nanoseconds now) {
  if (!_lastTick) {
    _lastTick = now;
    _clock.noFrameBefore(now + kFrameGap);
    return;
  }
  const double dt = std::chrono::duration<double>(now - *_lastTick).count();
  if (dt < kFrameGate) {
    _clock.noFrameBefore(*_lastTick + kFrameGap);
    return;
  }
  _lastTick = now;
  // The frames in between would be skipped: the window thread may sleep through them.
  _clock.noFrameBefore(now + kFrameGap);
  _elapsed += dt;

  _transitionTime = std::min(_transitionTime + dt, kTransitionSeconds);
  const double previous = _progress;
  _progress = _progressStart + (_progressTarget - _progressStart) *
                                   curves::easeInOutCubic(_transitionTime / kTransitionSeconds);

  static const CubicBezierCurve easeOut(0, 0, 0.58, 1);
  _tintTime = std::min(_tintTime + dt, kTintSeconds);
  _tint = lerp(_fromTint, _targetTint, easeOut(_tintTime / kTintSeconds));

  _press += (_pressTarget - _press) * std::min(20 * dt, 1.0);

  const double change = _progress - previous;
  if (std::abs(change) > 0.0001) {
    // Rising water sends a swell out from both sides of the boat.
    _model.disturb(0.36, 210 * change, 0.055);
    _model.disturb(0.64, -150 * change, 0.055);
  }
  _model.step(dt);
  _snapshot = _model.snapshot();
  _repaintIfChanged();
}

void ConnectOrb::_disturb(QPointF position, bool pressed) {
  if (!isAnimating() || !isTapEnabled()) return;
  const QRect square = drawingRect();
  if (square.isEmpty()) return;
  const QPointF p = (position - square.topLeft()) * (ConnectOrbPainter::kDesignSize / square.width());
  const double dx = p.x() - ConnectOrbPainter::kCentreX;
  const double dy = p.y() - ConnectOrbPainter::kCentreY;
  if (dx * dx + dy * dy > kRippleRadiusSquared || p.y() < kRippleTop) {
    _lastPointer.reset();
    return;
  }
  const std::optional<QPointF> previous = _lastPointer;
  _lastPointer = p;
  const double u = (p.x() - ConnectOrbPainter::kWaterLeft) / ConnectOrbPainter::kWaterWidth;
  if (pressed) {
    _model.disturb(u, 68);
  } else if (previous) {
    const QPointF moved = p - *previous;
    const double distance = std::hypot(moved.x(), moved.y());
    if (distance > 1) {
      _model.disturb(u, std::min(5 * distance, 82.0), 0.065);
      _model.disturb(u + 0.11, -std::min(2.5 * distance, 42.0), 0.05);
    }
  }
}

void ConnectOrb::_setPressTarget(double target) { _pressTarget = target; }

void ConnectOrb::activate() {
  // Disabled only behind an open dialog, where nothing can be pressed.
  if (!isTapEnabled() || !isEnabled()) return;
  // The action may replace or remove this orb; nothing of it is touched afterwards.
  const TapAction action = _onTap;
  action();
}

ConnectOrbPainter ConnectOrb::_painter() const {
  return ConnectOrbPainter(_tint, _elapsed, _progress, _press, isBusyTunnelState(_state),
                           _state == TunnelState::connected, _snapshot);
}

void ConnectOrb::_repaintIfChanged() {
  const QRect square = drawingRect();
  if (!_painted) {
    update(square);
    return;
  }
  // Only what moved: at rest that is the water band, now and then the breathing ring and glow.
  // One rectangle, so that what lies beneath and the frame are laid in single blits.
  const ConnectOrbPainter next = _painter();
  const QRegion changed = next.changedArea(*_painted, QSizeF(square.size()));
  // The paint that follows draws this frame: it need not work out the area again.
  _nextArea = {next, square.size(), changed};
  if (!changed.isEmpty()) update(changed.boundingRect().translated(square.topLeft()));
}

QRegion ConnectOrb::_drawFrame(const ConnectOrbPainter& orb, QSize canvas) {
  const qreal ratio = devicePixelRatioF();
  QRegion area(QRect(QPoint(0, 0), canvas));
  if (_frame.size() != canvas * ratio || _frame.devicePixelRatio() != ratio) {
    _frame = QImage(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    _frame.setDevicePixelRatio(ratio);
  } else if (_painted) {
    const bool known =
        _nextArea && _nextArea->canvas == canvas && !orb.shouldRepaint(_nextArea->painter);
    area = known ? _nextArea->area : orb.changedArea(*_painted, QSizeF(canvas));
  }
  _painted = orb;
  _nextArea.reset();
  if (area.isEmpty()) return area;
  drawOnRasterPool([&] {
    QPainter painter(&_frame);
    painter.setClipRegion(area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area.boundingRect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    orb.paint(painter, QSizeF(canvas), &_layers);
  });
  return area;
}

void ConnectOrb::_announce() {
  const QString text = headline();
  if (text == _announcedHeadline) return;
  _announcedHeadline = text;
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void ConnectOrb::paintEvent(QPaintEvent* event) {
  const QRect square = drawingRect();
  if (square.isEmpty()) return;
  const QRegion drawn = _drawFrame(_painter(), square.size());
  // A paint for another reason (an exposure) leaves parts showing an older frame: they follow.
  const QRegion behind = drawn.translated(square.topLeft()) - event->region();
  if (!behind.isEmpty()) update(behind.boundingRect());
  QPoint origin;
  // What lies beneath is learnt once it holds still for a frame: a landscape that moves there
  // would be learnt anew for every frame.
  QImage* window = _beneathChanging ? nullptr : _windowPicture(&origin);
  _beneathChanging = false;
  // While the orb knows what lies beneath it, it is opaque and lays that itself.
  const bool translucent = !testAttribute(Qt::WA_OpaquePaintEvent);
  QRegion clip;
  {
    QPainter painter(this);
    // The window's pixels this paint touches, as the window rounds them.
    if (window) clip = painter.paintEngine()->systemClip();
    if (window && !_beneath.look(*window, origin, size(), clip, translucent)) _forgetBeneath();
    // Nothing beneath was painted for this frame.
    if (window && testAttribute(Qt::WA_OpaquePaintEvent)) _beneath.lay(*window, clip);
    painter.drawImage(square.topLeft(), _frame);
    _paintHeadline(painter, square, event->region());
    if (hasKeyboardFocus(*this)) _paintFocusMark(painter, square);
  }
  if (!window) return;
  _beneath.remember(*window, clip);
  if (!testAttribute(Qt::WA_OpaquePaintEvent) && _beneath.knowsAll()) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
  }
}

// The window's picture when this paint goes straight onto it, with where the orb lies in it.
// Only a square orb on an opaque window can stand in for what lies beneath it.
QImage* ConnectOrb::_windowPicture(QPoint* origin) const {
  if (drawingRect() != rect() || window()->testAttribute(Qt::WA_TranslucentBackground)) {
    return nullptr;
  }
  QPoint offset;
  auto* picture = dynamic_cast<QImage*>(redirected(&offset));
  if (!picture) return nullptr;
  *origin = -offset;
  return picture;
}

void ConnectOrb::lookBeneathAgain() {
  _beneathChanging = true;
  _forgetBeneath();
}

void ConnectOrb::_forgetBeneath() {
  _beneath.forget();
  if (testAttribute(Qt::WA_OpaquePaintEvent)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
  }
}

void ConnectOrb::_paintHeadline(QPainter& painter, const QRect& square, const QRegion& region) {
  painter.translate(square.topLeft());
  // The headline along the bottom edge; assistive technology reads it as the button's value.
  const HeadlineFont& headlineFont = _headlineFont(square.width());
  const QRect line(8, 0, square.width() - 16, square.height() - 4);
  const QRect textArea(0, line.bottom() - headlineFont.lineHeight - 2, square.width(),
                       headlineFont.lineHeight + 8);
  if (!region.intersects(textArea.translated(square.topLeft()))) return;
  painter.setFont(headlineFont.font);
  painter.setPen(_tint.darker(150));
  painter.drawText(line, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(headline(), Qt::ElideRight, line.width()));
}

QRectF ConnectOrb::_focusRing(const QRect& square) {
  const double scale = square.width() / ConnectOrbPainter::kDesignSize;
  const QPointF centre(square.left() + ConnectOrbPainter::kCentreX * scale,
                       square.top() + ConnectOrbPainter::kCentreY * scale);
  const double radius = kFocusRingRadius * scale;
  return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

// Drawn over the frame, never into it: the kept frame is the same with and without the keyboard.
void ConnectOrb::_paintFocusMark(QPainter& painter, const QRect& square) {
  painter.resetTransform();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(appColors().primary, kFocusRingWidth));
  painter.drawEllipse(_focusRing(square));
}

void ConnectOrb::_updateFocusMark() {
  const int margin = static_cast<int>(std::ceil(kFocusRingWidth)) + 1;
  update(_focusRing(drawingRect()).toAlignedRect().adjusted(-margin, -margin, margin, margin));
}

const ConnectOrb::HeadlineFont& ConnectOrb::_headlineFont(int side) {
  if (_headline.side != side) {
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(std::lround(std::clamp(side * 0.055, 12.0, 16.0))));
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    _headline = {side, font, QFontMetrics(font, this).height()};
  }
  return _headline;
}

void ConnectOrb::resizeEvent(QResizeEvent* event) {
  _forgetBeneath();
  QWidget::resizeEvent(event);
}

// Moved opaque, the window carries the orb's old pixels over, with the landscape of its old
// place in them: it looks again at what lies beneath its new place.
void ConnectOrb::moveEvent(QMoveEvent* event) {
  _forgetBeneath();
  QWidget::moveEvent(event);
}

void ConnectOrb::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) _headline.side = -1;
  QWidget::changeEvent(event);
}

void ConnectOrb::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  _updateFocusMark();
}

void ConnectOrb::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  _updateFocusMark();
}

void ConnectOrb::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  if (!isTapEnabled()) return;
  _disturb(event->position(), true);
  _setPressTarget(1);
}

void ConnectOrb::mouseMoveEvent(QMouseEvent* event) { _disturb(event->position()); }

void ConnectOrb::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  _lastPointer.reset();
  _setPressTarget(0);
  event->accept();
  if (drawingRect().contains(event->position().toPoint())) activate();
}

// A window hidden to the tray or minimised sends its widgets hide events: nothing of the orb is
// on the screen, so it takes no frames until it is shown again.
void ConnectOrb::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _forgetBeneath();
  _shown = true;
  _syncClock();
}

void ConnectOrb::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _forgetBeneath();
  _shown = false;
  _syncClock();
}

void ConnectOrb::leaveEvent(QEvent* event) {
  _lastPointer.reset();
  QWidget::leaveEvent(event);
}

void ConnectOrb::keyPressEvent(QKeyEvent* event) {
  if (!isTapKey(event->key())) return QWidget::keyPressEvent(event);
  if (!event->isAutoRepeat() && isTapEnabled()) _setPressTarget(1);
  event->accept();
}

void ConnectOrb::keyReleaseEvent(QKeyEvent* event) {
  if (!isTapKey(event->key())) return QWidget::keyReleaseEvent(event);
  event->accept();
  if (event->isAutoRepeat()) return;
  _setPressTarget(0);
  activate();
}

}  // namespace ferrowyn::ui
