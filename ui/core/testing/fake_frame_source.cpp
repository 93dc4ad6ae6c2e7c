/*
 * Steps the fake time and calls the frame callback synchronously, after time has moved. While
 * stopped, time still moves but no frame is counted.
 */
#include "ui/core/testing/fake_frame_source.h"

#include <algorithm>

namespace ferrowyn::ui::testing {

void FakeFrameSource::advance(std::chrono::nanoseconds step) {
  _now += step;
  if (!_onFrame) return;
  ++_frames;
  auto onFrame = _onFrame;  // the frame may stop the source
  onFrame();
}

void FakeFrameSource::runFor(std::chrono::milliseconds total) {
  constexpr std::chrono::milliseconds kFrame{16};
  // 40 ms gives steps of 16, 16 and 8.
  for (auto left = total; left.count() > 0; left -= std::min(left, kFrame)) {
    advance(std::min(left, kFrame));
  }
}

}  // namespace ferrowyn::ui::testing
