#pragma once

#include <chrono>
#include <functional>

#include "ui/core/animation/frame_source.h"

namespace ferrowyn::ui::testing {

// A frame source whose time moves only when the test says so. The test keeps a pointer to it
// after handing it to the Ticker (which owns it).
class FakeFrameSource final : public FrameSource {
 public:
  std::chrono::nanoseconds now() const override { return _now; }
  void start(std::function<void()> onFrame) override { _onFrame = std::move(onFrame); }
  void stop() override { _onFrame = nullptr; }
  bool isRunning() const override { return static_cast<bool>(_onFrame); }
  // Only noted: every advance still delivers its frame, as a source that keeps its pace may.
  void holdFramesUntil(std::chrono::nanoseconds time) override { _heldUntil = time; }
  std::chrono::nanoseconds heldUntil() const { return _heldUntil; }

  // Moves time by the step; a running source then delivers one frame.
  void advance(std::chrono::nanoseconds step);
  // Moves time by `total` in frames of 16 ms (the last one shorter), one frame each while running.
  void runFor(std::chrono::milliseconds total);
  int framesDelivered() const { return _frames; }

 private:
  std::chrono::nanoseconds _now{0};
  std::function<void()> _onFrame;
  int _frames = 0;
  std::chrono::nanoseconds _heldUntil{0};
};

}  // namespace ferrowyn::ui::testing
