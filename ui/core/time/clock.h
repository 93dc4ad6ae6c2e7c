#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

namespace ferrowyn::ui {

// A pending one-shot timer; destroying it cancels the callback.
class ClockTimer {
 public:
  virtual ~ClockTimer() = default;
};

// Time and timers for the UI, injectable so that tests move time without sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime nowUtc() const = 0;
  // Calls onFire once, on the event loop, after the delay. The callback must not destroy the
  // returned timer itself.
  virtual std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                                 std::function<void()> onFire) = 0;
};

}  // namespace ferrowyn::ui
