#pragma once

#include <memory>

#include "ui/core/animation/ticker.h"
#include "ui/core/lifecycle/motion_settings.h"
#include "ui/core/testing/fake_app_lifecycle.h"
#include "ui/core/testing/fake_frame_source.h"

namespace ferrowyn::ui::testing {

// A ticker on a fake frame source with a fake lifecycle and settable motion settings, for
// tests of animated views: switch the gates, then step time with frames->advance/runFor.
struct TickerRig {
  FakeAppLifecycle lifecycle;
  SettableMotionSettings motion;
  FakeFrameSource* frames = nullptr;
  Ticker ticker;

  TickerRig() : TickerRig(std::make_unique<FakeFrameSource>()) {}

 private:
  explicit TickerRig(std::unique_ptr<FakeFrameSource> source)
      : frames(source.get()), ticker(lifecycle, motion, std::move(source)) {}
};

}  // namespace ferrowyn::ui::testing
