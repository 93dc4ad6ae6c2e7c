/*
 * Reads the controller's value afresh on each call and shapes it; _onStatus() keeps just the
 * choice of curve.
 */
#include "ui/core/animation/curved_value.h"

namespace ferrowyn::ui {

CurvedValue::CurvedValue(AnimationController& controller, Curve forwardCurve, Curve reverseCurve,
                         QObject* parent)
    : QObject(parent),
      _controller(&controller),
      _forward(std::move(forwardCurve)),
      _reverse(std::move(reverseCurve)),
      _direction(controller.status()) {
  connect(&controller, &AnimationController::statusChanged, this, &CurvedValue::_onStatus);
}

double CurvedValue::value() const {
  // The QPointer turns null when the controller is destroyed.
  if (!_controller) return 0.0;
  const double t = _controller->value();
  if (t <= 0.0 || t >= 1.0) return t;
  return _direction == AnimationStatus::reverse ? _reverse(t) : _forward(t);
}

void CurvedValue::_onStatus(AnimationStatus status) {
  const bool settled = status == AnimationStatus::dismissed || status == AnimationStatus::completed;
  const bool directionSettled =
      _direction == AnimationStatus::dismissed || _direction == AnimationStatus::completed;
  // Forward turning to reverse at 0.5 leaves _direction at forward; it changes on reaching an end
  // or on leaving one.
  if (settled || directionSettled) _direction = status;
}

}  // namespace ferrowyn::ui
