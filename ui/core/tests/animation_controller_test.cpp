/*
 * Drives animation controllers with a fake frame source, so animation time moves only when a test
 * calls advance, and checks value, status, run-end signals and ticker use after each step. The
 * controllers of a test share one ticker, which has to stop once none of them needs frames.
 * Pausing and disabling animations go through the rig's lifecycle and motion settings while runs
 * are active. The last test checks the curves as plain functions, without the rig.
 */
#include "ui/core/animation/animation_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>

#include "ui/core/animation/curved_value.h"
#include "ui/core/testing/ticker_rig.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::FakeAppLifecycle;
using testing::FakeFrameSource;
using testing::TickerRig;

class AnimationControllerTest : public ::testing::Test {
 protected:
  // The members below refer into the rig, so it must stay declared first. Members are destroyed in
  // reverse order, which lets reveal go before the ticker it was built on.
  std::unique_ptr<TickerRig> rig = std::make_unique<TickerRig>();
  FakeAppLifecycle& lifecycle = rig->lifecycle;
  SettableMotionSettings& motion = rig->motion;
  FakeFrameSource* frames = rig->frames;
  Ticker* ticker = &rig->ticker;
  // The way up takes 1500 ms and the way down 900 ms, so 750 ms forward and 450 ms backward each
  // cover half the range.
  AnimationController reveal{*ticker, 1500ms, 900ms};
};

TEST_F(AnimationControllerTest, ForwardTakesItsDurationAndThenLeavesTheTicker) {
  QSignalSpy ends(&reveal, &AnimationController::runEnded);
  reveal.forward();
  EXPECT_EQ(reveal.status(), AnimationStatus::forward);
  frames->advance(750ms);
  EXPECT_DOUBLE_EQ(reveal.value(), 0.5);
  EXPECT_TRUE(ticker->isRunning());
  frames->advance(750ms);
  EXPECT_DOUBLE_EQ(reveal.value(), 1.0);
  EXPECT_EQ(reveal.status(), AnimationStatus::completed);
  EXPECT_FALSE(reveal.isAnimating());
  EXPECT_FALSE(ticker->isRunning());
  ASSERT_EQ(ends.count(), 1);
  // The signal's argument is true for a run that reached its end and false for one that was cut
  // short.
  EXPECT_TRUE(ends.at(0).at(0).toBool());
}

TEST_F(AnimationControllerTest, ReversingMidwayContinuesFromThePresentValue) {
  QSignalSpy ends(&reveal, &AnimationController::runEnded);
  reveal.forward();
  frames->advance(750ms);
  // Turning round cuts the forward run short, and that is reported within this call, before
  // another frame arrives.
  reveal.reverse();
  EXPECT_DOUBLE_EQ(reveal.value(), 0.5);
  ASSERT_EQ(ends.count(), 1);
  EXPECT_FALSE(ends.at(0).at(0).toBool());
  // Half of the 900 ms way back is left.
  frames->advance(225ms);
  // 225 ms of 900 ms is a quarter of the whole range, so the value falls from 0.5 to 0.25.
  EXPECT_DOUBLE_EQ(reveal.value(), 0.25);
  frames->advance(225ms);
  EXPECT_DOUBLE_EQ(reveal.value(), 0.0);
  EXPECT_EQ(reveal.status(), AnimationStatus::dismissed);
  EXPECT_TRUE(ends.at(1).at(0).toBool());
}

TEST_F(AnimationControllerTest, RepeatWrapsAroundFromThePresentValue) {
  AnimationController life{*ticker, 12s};
  life.repeat();
  frames->advance(6s);
  EXPECT_DOUBLE_EQ(life.value(), 0.5);
  // 6 s and 7 s make 13 s of a 12 s period: one full turn drops out and 1/12 is left.
  frames->advance(7s);
  EXPECT_NEAR(life.value(), 1.0 / 12.0, 1e-9);
  EXPECT_TRUE(life.isRepeating());
  life.stop();
  EXPECT_FALSE(ticker->isRunning());
  const double stoppedAt = life.value();
  // A repeat goes on from the value that stop left behind, so 3 s of 12 s add 0.25 to it.
  life.repeat();
  frames->advance(3s);
  EXPECT_NEAR(life.value(), stoppedAt + 0.25, 1e-9);
}

TEST_F(AnimationControllerTest, APauseFreezesTheRunWithoutAJump) {
  reveal.forward();
  frames->advance(300ms);
  lifecycle.setResumed(false);
  // These ten seconds must not count: 300 ms of 1500 ms gave 0.2, and only the 300 ms after
  // resuming bring it to 0.4.
  frames->advance(10s);
  EXPECT_DOUBLE_EQ(reveal.value(), 0.2);
  EXPECT_TRUE(reveal.isAnimating());
  lifecycle.setResumed(true);
  frames->advance(300ms);
  EXPECT_DOUBLE_EQ(reveal.value(), 0.4);
}

TEST_F(AnimationControllerTest, WithAnimationsDisabledRunsEndAtOnceAndRepeatsStop) {
  AnimationController life{*ticker, 12s};
  life.repeat();
  reveal.forward();
  frames->advance(300ms);
  // The spy has to be attached before the switch below, because the run ends inside that call and
  // not on a later frame.
  QSignalSpy ends(&reveal, &AnimationController::runEnded);

  motion.setAnimationsDisabled(true);
  EXPECT_DOUBLE_EQ(reveal.value(), 1.0);
  EXPECT_EQ(reveal.status(), AnimationStatus::completed);
  ASSERT_EQ(ends.count(), 1);
  EXPECT_TRUE(ends.at(0).at(0).toBool());
  EXPECT_FALSE(life.isAnimating());
  EXPECT_FALSE(ticker->isRunning());

  // With animations already off, a new run jumps to its end within the call. A repeat has no end
  // to jump to, so it does not start and leaves no subscriber on the ticker.
  reveal.reverse();
  EXPECT_DOUBLE_EQ(reveal.value(), 0.0);
  EXPECT_EQ(reveal.status(), AnimationStatus::dismissed);
  life.repeat();
  EXPECT_FALSE(life.isAnimating());
  EXPECT_EQ(ticker->subscriberCount(), 0);
}

TEST_F(AnimationControllerTest, SetValueStopsTheRunAndSettlesAtTheEnds) {
  reveal.forward();
  frames->advance(300ms);
  reveal.setValue(1.0);
  EXPECT_FALSE(reveal.isAnimating());
  EXPECT_EQ(reveal.status(), AnimationStatus::completed);
  // A value outside the range is clamped, so -3.0 becomes 0.0 and settles the status as dismissed.
  reveal.setValue(-3.0);
  EXPECT_DOUBLE_EQ(reveal.value(), 0.0);
  EXPECT_EQ(reveal.status(), AnimationStatus::dismissed);
}

TEST_F(AnimationControllerTest, CurvedValueKeepsTheCurveOfARunWhenItTurns) {
  CurvedValue clarity{reveal, curves::easeOutCubic, curves::easeInCubic};
  reveal.forward();
  frames->advance(750ms);
  EXPECT_DOUBLE_EQ(clarity.value(), curves::easeOutCubic(0.5));
  const double atTurn = clarity.value();
  // Changing to the other curve here would make the value jump from 0.875 to 0.125, so a turn
  // midway stays on the curve it began with.
  reveal.reverse();
  EXPECT_DOUBLE_EQ(clarity.value(), atTurn);
  // One frame of 16 ms moves the controller by 16/900, about 0.018, which lowers the curved value
  // by about 0.014. The 0.05 bound therefore catches a jump but allows normal movement.
  frames->advance(16ms);
  EXPECT_LT(clarity.value(), atTurn);
  EXPECT_GT(clarity.value(), atTurn - 0.05);

  // From the settled top, the way down uses the other curve.
  reveal.setValue(1.0);
  reveal.reverse();
  frames->advance(450ms);
  EXPECT_DOUBLE_EQ(clarity.value(), curves::easeInCubic(0.5));
}

TEST(CurvesTest, NamedCurvesAtTheirKeyPoints) {
  struct Case {
    Curve curve;
    double at;
    double expected;
  };
  const Case cases[] = {
      {curves::easeInCubic, 0.5, 0.125},      {curves::easeOutCubic, 0.5, 0.875},
      {curves::easeInOutCubic, 0.25, 0.0625}, {curves::easeInOutCubic, 0.75, 0.9375},
      {curves::easeInCubic, 1.0, 1.0},        {curves::easeOutCubic, 0.0, 0.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.curve(c.at), c.expected, 1e-12) << c.at;

  const CubicBezierCurve easeOut{0.0, 0.0, 0.58, 1.0};
  EXPECT_EQ(easeOut(0.0), 0.0);
  EXPECT_EQ(easeOut(1.0), 1.0);
  double previous = 0.0;
  // Both ends are left out because the curve meets the straight line there, and the strict
  // comparison below would fail.
  for (int i = 1; i < 20; ++i) {
    const double y = easeOut(i / 20.0);
    EXPECT_GT(y, previous);
    EXPECT_GT(y, i / 20.0);  // an ease-out runs ahead of linear
    previous = y;
  }
}

}  // namespace
}  // namespace ferrowyn::ui
