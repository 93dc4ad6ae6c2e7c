/*
 * Paces frames with a repeating timer and tells time from an elapsed clock that starts with the
 * object and runs on while the timer is stopped. After start() the callback runs at each timeout
 * until stop(); holdFramesUntil() stretches one interval, and the timeout handler brings the usual
 * pace back.
 */
#include <QElapsedTimer>
#include <QTimer>

#include "ui/core/animation/frame_source.h"

namespace ferrowyn::ui {
namespace {

constexpr std::chrono::milliseconds kFrameInterval{16};

class TimerFrameSource final : public FrameSource {
 public:
  TimerFrameSource() {
    _elapsed.start();
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kFrameInterval);
    QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] {
      // The pace is restored before the callback runs, so a hold requested from inside the frame
      // sets the timer last and is kept.
      if (_holding) {
        _holding = false;
        _timer.start(kFrameInterval);
      }
      if (_onFrame) _onFrame();
    });
  }

  std::chrono::nanoseconds now() const override {
    return std::chrono::nanoseconds(_elapsed.nsecsElapsed());
  }
  void start(std::function<void()> onFrame) override {
    _onFrame = std::move(onFrame);
    _timer.start(kFrameInterval);
  }
  void stop() override {
    _timer.stop();
    _holding = false;
    _onFrame = nullptr;
  }
  bool isRunning() const override { return _timer.isActive(); }
  void holdFramesUntil(std::chrono::nanoseconds time) override {
    if (!_timer.isActive()) return;
    // With now() at 100 ms, a time of 110 ms leaves 10 ms, within one interval, so the usual pace
    // stays; 150 ms leaves 50 ms and sets one 50 ms wait.
    const auto wait = time - now();
    if (wait <= kFrameInterval) {
      if (!_holding) return;
      _holding = false;
      _timer.start(kFrameInterval);
      return;
    }
    // Timers count whole milliseconds and never fire early: rounded up, the frame is not early.
    _holding = true;
    _timer.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
  }

 private:
  QElapsedTimer _elapsed;
  QTimer _timer;
  std::function<void()> _onFrame;
  // The timer is set for one held frame instead of its usual pace.
  bool _holding = false;
};

}  // namespace

std::unique_ptr<FrameSource> makeTimerFrameSource() { return std::make_unique<TimerFrameSource>(); }

}  // namespace ferrowyn::ui
