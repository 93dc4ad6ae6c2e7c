/*
 * Supplies the current UTC time and one-shot timers that fire on the Qt event loop; each returned
 * object owns its QTimer, so destroying it stops the timer and the callback never runs.
 */
#include "ui/core/time/system_clock.h"

#include <QTimer>

namespace ferrowyn::ui {
namespace {

class QtClockTimer final : public ClockTimer {
 public:
  QtClockTimer(std::chrono::milliseconds delay, std::function<void()> onFire) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    // The timer is also the connection's context object, so the callback runs in the timer's
    // thread.
    QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(onFire));
    _timer.start(delay);
  }

 private:
  QTimer _timer;
};

}  // namespace

QDateTime SystemClock::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

std::unique_ptr<ClockTimer> SystemClock::startTimer(std::chrono::milliseconds delay,
                                                    std::function<void()> onFire) {
  return std::make_unique<QtClockTimer>(delay, std::move(onFire));
}

}  // namespace ferrowyn::ui
