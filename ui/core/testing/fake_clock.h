#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "ui/core/time/clock.h"

namespace ferrowyn::ui::testing {

// A clock that moves only when the test advances it; due timers fire in order of due time.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));

  QDateTime nowUtc() const override;
  std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay,
                                         std::function<void()> onFire) override;

  void advance(std::chrono::milliseconds by);
  int pendingTimers() const;

 private:
  struct State {
    std::chrono::milliseconds elapsed{0};
    std::multimap<std::chrono::milliseconds, std::pair<int, std::function<void()>>> timers;
    int nextId = 0;
  };
  QDateTime _start;
  std::shared_ptr<State> _state;
};

}  // namespace ferrowyn::ui::testing
