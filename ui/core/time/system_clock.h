#pragma once

#include "ui/core/time/clock.h"

namespace ferrowyn::ui {

// The real clock: system time and precise Qt timers.
class SystemClock final : public Clock {
 public:
  QDateTime nowUtc() const override;
  std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                         std::function<void()> onFire) override;
};

}  // namespace ferrowyn::ui
