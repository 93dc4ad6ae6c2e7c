/*
 * Moves a value between 0 and 1 on the ticker's frames. forward() and reverse() share _runTo(),
 * which notes start, end and length and subscribes _onFrame(); repeat() subscribes the same
 * handler with _repeating set. The subscription in _frames is what marks a run as active, so it is
 * reset before a run's closing signals go out, and isAnimating() is already false in them.
 */
#include "ui/core/animation/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace ferrowyn::ui {

AnimationController::AnimationController(Ticker& ticker, std::chrono::milliseconds duration,
                                         std::chrono::milliseconds reverseDuration,
                                         QObject* parent)
    : QObject(parent), _ticker(ticker), _duration(duration), _reverseDuration(reverseDuration) {
  connect(&_ticker, &Ticker::gatesChanged, this, &AnimationController::_onGatesChanged);
}

void AnimationController::setValue(double value) {
  _cancelRun();
  _setValue(std::clamp(value, 0.0, 1.0));
  if (_value == 0.0) {
    _setStatus(AnimationStatus::dismissed);
  } else if (_value == 1.0) {
    // A value strictly between the ends cannot keep a settled status: 0.4 set after completed
    // becomes forward, while 0.4 set during a reverse run stays reverse.
    _setStatus(AnimationStatus::completed);
  } else if (_status == AnimationStatus::dismissed || _status == AnimationStatus::completed) {
    _setStatus(AnimationStatus::forward);
  }
}

void AnimationController::forward() { _runTo(1.0, _duration, AnimationStatus::forward); }

void AnimationController::reverse() { _runTo(0.0, _reverseDuration, AnimationStatus::reverse); }

void AnimationController::repeat() {
  _cancelRun();
  // Any earlier run has been cancelled by now, even if no repeat starts. A zero duration must not
  // get through, since _onFrame() divides by it.
  if (_ticker.animationsDisabled() || _duration.count() <= 0) return;
  _repeating = true;
  _from = _value;
  _start = _ticker.now();
  _length = _duration;
  _setStatus(AnimationStatus::forward);
  _frames = _ticker.subscribe([this](std::chrono::nanoseconds now) { _onFrame(now); });
}

void AnimationController::stop() { _cancelRun(); }

void AnimationController::_runTo(double target, std::chrono::milliseconds fullDuration,
                                 AnimationStatus direction) {
  _cancelRun();
  const auto settled = target == 1.0 ? AnimationStatus::completed : AnimationStatus::dismissed;
  // From 0.25 with a full duration of 1500 ms, forward() has a share of 0.75 left and takes 1125
  // ms.
  const double share = std::abs(target - _value);
  const auto length = std::chrono::duration_cast<std::chrono::nanoseconds>(fullDuration * share);
  // Also taken when the value is already at the target; runEnded(true) is then emitted before the
  // call returns.
  if (length.count() <= 0 || _ticker.animationsDisabled()) {
    _setValue(target);
    _setStatus(settled);
    emit runEnded(true);
    return;
  }
  _from = _value;
  _to = target;
  _start = _ticker.now();
  _length = length;
  _setStatus(direction);
  _frames = _ticker.subscribe([this](std::chrono::nanoseconds now) { _onFrame(now); });
}

void AnimationController::_cancelRun() {
  if (!_frames.isActive()) return;
  _frames.reset();
  // A repeat ends without runEnded. The flag must be cleared here, or the next run would be
  // treated as a repeat.
  if (_repeating) {
    _repeating = false;
    return;
  }
  emit runEnded(false);
}

void AnimationController::_onFrame(std::chrono::nanoseconds now) {
  const double elapsed = static_cast<double>((now - _start).count());
  const double length = static_cast<double>(_length.count());
  if (_repeating) {
    // From 0.6, half a length later, 1.1 wraps to 0.1. The value 1 itself wraps to 0.
    _setValue(std::fmod(_from + elapsed / length, 1.0));
    return;
  }
  const double t = std::clamp(elapsed / length, 0.0, 1.0);
  if (t < 1.0) {
    _setValue(_from + (_to - _from) * t);
    return;
  }
  _frames.reset();
  _setValue(_to);
  _setStatus(_to == 1.0 ? AnimationStatus::completed : AnimationStatus::dismissed);
  emit runEnded(true);
}

void AnimationController::_onGatesChanged() {
  // Other gates leave the run alone: the ticker's time stands still meanwhile, so it carries on
  // where it was. Once animations are disabled no frame comes to finish it, so it has to end here.
  if (!_ticker.animationsDisabled() || !_frames.isActive()) return;
  if (_repeating) {
    stop();
    return;
  }
  // A run shows its end at once.
  _frames.reset();
  _setValue(_to);
  _setStatus(_to == 1.0 ? AnimationStatus::completed : AnimationStatus::dismissed);
  emit runEnded(true);
}

void AnimationController::_setValue(double value) {
  if (value == _value) return;
  _value = value;
  emit valueChanged(_value);
}

void AnimationController::_setStatus(AnimationStatus status) {
  if (status == _status) return;
  _status = status;
  emit statusChanged(_status);
}

}  // namespace ferrowyn::ui
