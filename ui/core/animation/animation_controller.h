#pragma once

#include <QObject>
#include <chrono>

#include "ui/core/animation/ticker.h"

namespace ferrowyn::ui {

enum class AnimationStatus {
  dismissed,  // settled at 0
  forward,    // running (or last run) towards 1, also while repeating
  reverse,    // running (or last run) towards 0
  completed,  // settled at 1
};

// A value from 0 to 1 driven by the ticker: runs forwards and backwards with their own
// durations, or repeats 0 → 1 for ever. A run starts from the present value and takes the share
// of its duration that is left to cover, so reversing mid-way never jumps. It is subscribed to
// the ticker only while it runs. With animations disabled a run ends at its target at once and
// a running repeat stops where it is.
//
//   AnimationController reveal{ticker, 1500ms, 900ms};
//   connect(&reveal, &AnimationController::valueChanged, this, [this] { update(); });
//   reveal.forward();
class AnimationController : public QObject {
  Q_OBJECT

 public:
  AnimationController(Ticker& ticker, std::chrono::milliseconds duration,
                      std::chrono::milliseconds reverseDuration, QObject* parent = nullptr);
  AnimationController(Ticker& ticker, std::chrono::milliseconds duration,
                      QObject* parent = nullptr)
      : AnimationController(ticker, duration, duration, parent) {}

  double value() const { return _value; }
  AnimationStatus status() const { return _status; }
  bool isAnimating() const { return _frames.isActive(); }
  bool isRepeating() const { return isAnimating() && _repeating; }

  // Stops any run and jumps to the value (clamped to 0..1).
  void setValue(double value);
  void forward();
  void reverse();
  // From the present value up to 1, then from 0 again, one full pass per duration.
  void repeat();
  // Ends the run where it is; the value and status stay.
  void stop();

 signals:
  void valueChanged(double value);
  void statusChanged(AnimationStatus status);
  // A forward or reverse run ended: at its target (completed) or stopped, replaced by another
  // run or cut short by setValue (not completed).
  void runEnded(bool completed);

 private:
  void _runTo(double target, std::chrono::milliseconds fullDuration, AnimationStatus direction);
  void _cancelRun();
  void _onFrame(std::chrono::nanoseconds now);
  void _setValue(double value);
  void _setStatus(AnimationStatus status);
  void _onGatesChanged();

  Ticker& _ticker;
  std::chrono::milliseconds _duration;
  std::chrono::milliseconds _reverseDuration;
  double _value = 0.0;
  AnimationStatus _status = AnimationStatus::dismissed;
  Ticker::Subscription _frames;
  bool _repeating = false;
  double _from = 0.0;
  double _to = 0.0;
  std::chrono::nanoseconds _start{0};
  std::chrono::nanoseconds _length{0};
};

}  // namespace ferrowyn::ui
