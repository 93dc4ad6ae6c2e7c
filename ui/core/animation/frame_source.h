#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ferrowyn::ui {

// Where the ticker's frames and time come from. The real source is a 16 ms precise timer with
// a monotonic elapsed clock; tests use testing::FakeFrameSource and step it by hand.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Monotonic time since the source was made.
  virtual std::chrono::nanoseconds now() const = 0;
  // Calls onFrame on the event loop about every 16 ms until stop().
  virtual void start(std::function<void()> onFrame) = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  // No frame is wanted before `time` (this source's time): a source may leave its frames out
  // until then instead of waking for nothing. A time within the next frame brings the frames
  // back at their usual pace.
  virtual void holdFramesUntil(std::chrono::nanoseconds time) = 0;
};

// The real frame source: QTimer (Qt::PreciseTimer, 16 ms) and QElapsedTimer.
std::unique_ptr<FrameSource> makeTimerFrameSource();

}  // namespace ferrowyn::ui
