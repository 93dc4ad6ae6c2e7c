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
      if (_onFrame) _onFrame();
    });
  }

  std::chrono::nanoseconds now() const override {
    return std::chrono::nanoseconds(_elapsed.nsecsElapsed());
  }
  void start(std::function<void()> onFrame) override {
    _onFrame = std::move(onFrame);
    _timer.start();
  }
  void stop() override {
    _timer.stop();
    _onFrame = nullptr;
  }
  bool isRunning() const override { return _timer.isActive(); }

 private:
  QElapsedTimer _elapsed;
  QTimer _timer;
  std::function<void()> _onFrame;
};

}  // namespace

std::unique_ptr<FrameSource> makeTimerFrameSource() { return std::make_unique<TimerFrameSource>(); }

}  // namespace ferrowyn::ui
