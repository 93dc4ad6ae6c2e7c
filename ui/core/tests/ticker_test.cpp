/*
 * Checks when the Ticker runs, what time it reports and how it asks the frame source to hold
 * frames back. Fake lifecycle, motion settings and frames come from a TickerRig, and a test moves
 * time by calling advance() on the frame source. The ticker runs while it has a subscriber and all
 * gates are open, and its own time stands still during pauses while the frame source's time goes
 * on. One test uses the real timer source, and so waits in real time.
 */
#include "ui/core/animation/ticker.h"

#include <gtest/gtest.h>

#include <QTest>

#include <ostream>
#include <string>
#include <vector>

#include "ui/core/testing/ticker_rig.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::FakeAppLifecycle;
using testing::FakeFrameSource;
using testing::TickerRig;

class TickerTest : public ::testing::Test {
 protected:
  Ticker::Subscription record() {
    return ticker->subscribe([this](std::chrono::nanoseconds now) { seen.push_back(now); });
  }

  // Must stay the first member: the references and pointers below are initialised from it and
  // point into it.
  std::unique_ptr<TickerRig> rig = std::make_unique<TickerRig>();
  FakeAppLifecycle& lifecycle = rig->lifecycle;
  SettableMotionSettings& motion = rig->motion;
  FakeFrameSource* frames = rig->frames;
  Ticker* ticker = &rig->ticker;
  std::vector<std::chrono::nanoseconds> seen;
};

TEST_F(TickerTest, RunsOnlyWhileSomethingSubscribes) {
  EXPECT_FALSE(ticker->isRunning());
  frames->advance(16ms);
  // The fake source's time moved, but with no subscriber the ticker had not started it, so no
  // frame was delivered.
  EXPECT_EQ(frames->framesDelivered(), 0);

  auto subscription = record();
  EXPECT_TRUE(ticker->isRunning());
  frames->advance(16ms);
  frames->advance(16ms);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1] - seen[0], 16ms);

  subscription.reset();
  EXPECT_FALSE(ticker->isRunning());
  frames->advance(16ms);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(frames->framesDelivered(), 2);
}

// One condition that can pause the ticker, with the function that opens or closes it. A plain
// function pointer is enough because the lambdas below capture nothing.
struct Gate {
  const char* name;
  void (*set)(FakeAppLifecycle&, SettableMotionSettings&, bool open);
};

// GoogleTest finds this by argument lookup and prints the gate's name in failure messages instead
// of its raw bytes.
void PrintTo(const Gate& gate, std::ostream* out) { *out << gate.name; }

// Becomes the last part of the test's name, so gate names must be unique and hold only letters,
// digits and underscores.
std::string gateName(const ::testing::TestParamInfo<Gate>& gate) { return gate.param.name; }

class TickerGateTest : public TickerTest, public ::testing::WithParamInterface<Gate> {};

TEST_P(TickerGateTest, StopsWhileClosedAndItsTimeStandsStill) {
  auto subscription = record();
  frames->advance(16ms);
  ASSERT_TRUE(ticker->isRunning());
  const auto before = ticker->now();

  GetParam().set(lifecycle, motion, false);
  EXPECT_FALSE(ticker->isRunning());
  // Five seconds pass in the source while the gate is closed. None of it may show in the ticker's
  // time, so the next frame after reopening comes 16 ms after the last one seen, not 5.016 s.
  frames->advance(5s);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(ticker->now(), before);

  GetParam().set(lifecycle, motion, true);
  EXPECT_TRUE(ticker->isRunning());
  EXPECT_EQ(ticker->now(), before);
  frames->advance(16ms);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1] - seen[0], 16ms);
}

INSTANTIATE_TEST_SUITE_P(
    Gates, TickerGateTest,
    ::testing::Values(
        Gate{"Resumed", [](FakeAppLifecycle& l, SettableMotionSettings&, bool open) {
               l.setResumed(open);
             }},
        Gate{"TickerMode", [](FakeAppLifecycle&, SettableMotionSettings& m, bool open) {
               m.setTickerModeEnabled(open);
             }},
        Gate{"Animations", [](FakeAppLifecycle&, SettableMotionSettings& m, bool open) {
               // Inverted, because this setting disables: an open gate means that animations are
               // not disabled.
               m.setAnimationsDisabled(!open);
             }}),
    gateName);

TEST_F(TickerTest, DoesNotStartWhileAGateIsClosed) {
  lifecycle.setResumed(false);
  auto subscription = record();
  EXPECT_FALSE(ticker->isRunning());
  lifecycle.setResumed(true);
  EXPECT_TRUE(ticker->isRunning());
}

TEST_F(TickerTest, SubscribersMayEndSubscriptionsDuringAFrame) {
  Ticker::Subscription first;
  Ticker::Subscription second;
  int firstCalls = 0;
  int secondCalls = 0;
  first = ticker->subscribe([&](auto) {
    ++firstCalls;
    // The callback drops its own subscription while it is running, and then the one whose turn in
    // the same frame has not come. The second must not be called any more, and with nobody left
    // the ticker stops.
    first.reset();
    second.reset();
  });
  second = ticker->subscribe([&](auto) { ++secondCalls; });
  frames->advance(16ms);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_FALSE(ticker->isRunning());
}

TEST_F(TickerTest, FramesAreHeldOnlyWhileEverySubscriberWantsNone) {
  Ticker::Subscription orb;
  orb = ticker->subscribe([&](std::chrono::nanoseconds now) { orb.noFrameBefore(now + 32ms); });
  frames->advance(16ms);
  EXPECT_EQ(frames->heldUntil(), 16ms + 32ms);

  // A subscriber that wants every frame: the next one comes at once and none is held.
  auto everyFrame = record();
  EXPECT_EQ(frames->heldUntil(), 16ms);
  frames->advance(16ms);
  EXPECT_EQ(frames->heldUntil(), 16ms);
  everyFrame.reset();
  frames->advance(16ms);
  // With the orb alone again, its wish counts: the third frame is at 48 ms, so frames are held
  // until 80 ms.
  EXPECT_EQ(frames->heldUntil(), 48ms + 32ms);

  // Held frames are in the frame source's time, which runs on through pauses.
  lifecycle.setResumed(false);
  frames->advance(100ms);
  lifecycle.setResumed(true);
  frames->advance(16ms);
  // The ticker has counted four frames of 16 ms, which makes 64 ms. The source also counted the
  // 100 ms pause, 48 + 100 + 16 = 164 ms, so the orb's 32 ms must be added to that.
  EXPECT_EQ(ticker->now(), 64ms);
  EXPECT_EQ(frames->heldUntil(), 164ms + 32ms);
}

// The real source: a held frame is never early, and a restart brings the usual pace back.
TEST(TimerFrameSourceTest, AHeldFrameComesNoEarlierAndARestartEndsTheHold) {
  auto source = makeTimerFrameSource();
  std::vector<std::chrono::nanoseconds> frames;
  source->start([&] { frames.push_back(source->now()); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.empty(); }, 5000));
  const auto heldUntil = source->now() + 300ms;
  source->holdFramesUntil(heldUntil);
  // Drops the frames from before the hold, so that front() below is the first one after it.
  frames.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 2; }, 10000));
  EXPECT_GE(frames.front(), heldUntil);

  // The 60 s hold is far longer than the 10 s wait below, so the wait would time out if the hold
  // survived stop() and start().
  source->holdFramesUntil(source->now() + 60s);
  source->stop();
  frames.clear();
  source->start([&] { frames.push_back(source->now()); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 2; }, 10000));
  source->stop();
}

TEST_F(TickerTest, ASubscriptionMayOutliveTheTicker) {
  Ticker::Subscription subscription;
  {
    Ticker local(lifecycle, motion, std::make_unique<FakeFrameSource>());
    subscription = local.subscribe([](auto) {});
    EXPECT_TRUE(local.isRunning());
  }
  // The ticker died at the end of the block while this handle was still held; the handle must
  // notice it, and the reset below must not reach into the dead ticker.
  EXPECT_FALSE(subscription.isActive());
  subscription.reset();
}

}  // namespace
}  // namespace ferrowyn::ui
