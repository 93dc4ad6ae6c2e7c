/*
 * Draws a faint full circle with a stronger arc over it, whose start angle follows an animation's
 * value. The animation repeats between show and hide events, and each new value asks for a
 * repaint. Without a ticker there is no animation and the arc stays at its start.
 */
#include "ui/shared/widgets/progress_ring.h"

#include <QPainter>
#include <QPainterPath>
#include <chrono>

#include "ui/core/animation/animation_controller.h"
#include "ui/shared/theme/color_scheme.h"

namespace ferrowyn::ui {

ProgressRing::ProgressRing(Ticker* ticker, int diameter, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _color(appColors().primary) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (ticker != nullptr) {
    _turn = std::make_unique<AnimationController>(*ticker, std::chrono::milliseconds(1400));
    connect(_turn.get(), &AnimationController::valueChanged, this, [this] { update(); });
  }
}

// Defined here, where AnimationController is a complete type, as the unique_ptr needs to delete
// it.
ProgressRing::~ProgressRing() = default;

void ProgressRing::setColor(QColor color) {
  _color = std::move(color);
  update();
}

bool ProgressRing::isTurning() const { return _turn && _turn->isAnimating(); }

void ProgressRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_turn) _turn->repeat();
}

void ProgressRing::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (_turn) _turn->stop();
}

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A tenth of the diameter, but at least 2: 32 gives 3.2, while 16 gives 2.
  const qreal stroke = std::max(2.0, _diameter / 10.0);
  const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  QColor track = _color;
  track.setAlphaF(0.16);
  painter.setPen(QPen(track, stroke));
  painter.drawEllipse(box);
  // A value of 0 starts the arc at the top (90 * 16 = 1440), 0.25 at the right (0).
  const double turn = _turn ? _turn->value() : 0.0;
  // Qt's angles run counter-clockwise in sixteenths of a degree; the arc runs clockwise.
  const int start = static_cast<int>((90.0 - turn * 360.0) * 16);
  painter.setPen(QPen(_color, stroke, Qt::SolidLine, Qt::RoundCap));
  painter.drawArc(box, start, -100 * 16);
}

}  // namespace ferrowyn::ui
