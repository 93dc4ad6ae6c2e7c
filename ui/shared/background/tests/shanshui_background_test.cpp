#include "ui/shared/background/shanshui_background.h"
#include "ui/shared/background/shanshui_still_builder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <functional>

#include "ui/core/animation/curves.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/shared/background/shanshui_painter.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;

// Counts the paints a widget gets and keeps the region of the last one.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;
  QRegion lastRegion;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      lastRegion = static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
};

class ShanshuiBackgroundTest : public ::testing::Test {
 protected:
  void showAt(ShanshuiBackground& background) {
    background.resize(640, 360);
    background.show();
    QCoreApplication::processEvents();
  }
  // One frame, then the paint it asked for.
  void frame(std::chrono::milliseconds step = 16ms) {
    rig.frames->advance(step);
    QCoreApplication::processEvents();
  }
  bool ticking() const { return rig.ticker.isRunning() || rig.ticker.subscriberCount() > 0; }

  testing::TickerRig rig;
};

TEST_F(ShanshuiBackgroundTest, ClarityRisesOverARevealAndFallsOverAFadeThenTheLoopStops) {
  ShanshuiBackground background(rig.ticker);
  EXPECT_EQ(background.clarity(), 0.0);
  EXPECT_FALSE(ticking());

  background.setActive(true);
  EXPECT_TRUE(background.isLifeRunning());
  rig.frames->runFor(750ms);
  EXPECT_NEAR(background.clarity(), curves::easeOutCubic(0.5), 1e-6);
  EXPECT_GT(background.phase(), 0.0);
  rig.frames->runFor(750ms);
  EXPECT_EQ(background.clarity(), 1.0);
  EXPECT_NEAR(background.phase(), 1500.0 / 12000.0, 1e-6);
  EXPECT_TRUE(background.isLifeRunning());

  background.setActive(false);
  rig.frames->runFor(450ms);
  EXPECT_NEAR(background.clarity(), curves::easeInCubic(0.5), 1e-6);
  // The birds keep moving while the picture fades.
  EXPECT_TRUE(background.isLifeRunning());
  rig.frames->runFor(450ms);
  EXPECT_EQ(background.clarity(), 0.0);
  EXPECT_FALSE(background.isLifeRunning());
  EXPECT_FALSE(ticking());
}

TEST_F(ShanshuiBackgroundTest, TurningActiveOnDuringTheFadeReversesWithoutAJump) {
  ShanshuiBackground background(rig.ticker, true);
  EXPECT_EQ(background.clarity(), 1.0);
  background.setActive(false);
  rig.frames->runFor(300ms);
  const double before = background.clarity();
  ASSERT_LT(before, 1.0);

  background.setActive(true);
  EXPECT_EQ(background.clarity(), before);
  double previous = before;
  double largestStep = 0;
  int frames = 0;
  while (background.clarity() < 1.0 && frames < 200) {
    rig.frames->advance(16ms);
    largestStep = std::max(largestStep, std::abs(background.clarity() - previous));
    EXPECT_GE(background.clarity(), previous);
    previous = background.clarity();
    ++frames;
  }
  EXPECT_EQ(background.clarity(), 1.0);
  // Back up from a third of the way down takes a third of the reveal.
  EXPECT_NEAR(frames * 16, 500, 16);
  // Switching curves mid-way would jump by more than half; one frame moves a few hundredths.
  EXPECT_LT(largestStep, 0.05);
}

TEST_F(ShanshuiBackgroundTest, WithAnimationsDisabledTheFinalPictureShowsAtOnceAndNothingTicks) {
  rig.motion.setAnimationsDisabled(true);
  ShanshuiBackground background(rig.ticker);
  background.setActive(true);
  EXPECT_EQ(background.clarity(), 1.0);
  EXPECT_EQ(background.phase(), 0.0);
  EXPECT_FALSE(ticking());
  background.setActive(false);
  EXPECT_EQ(background.clarity(), 0.0);
  EXPECT_FALSE(ticking());

  // Disabling them while alive: the clear picture, the loop back at its start, no frames.
  rig.motion.setAnimationsDisabled(false);
  background.setActive(true);
  rig.frames->runFor(700ms);
  ASSERT_GT(background.phase(), 0.0);
  rig.motion.setAnimationsDisabled(true);
  EXPECT_EQ(background.clarity(), 1.0);
  EXPECT_EQ(background.phase(), 0.0);
  EXPECT_FALSE(ticking());
}

TEST_F(ShanshuiBackgroundTest, LeavingTheForegroundFreezesItWhereItIs) {
  ShanshuiBackground background(rig.ticker, true);
  rig.frames->runFor(1000ms);
  const double phase = background.phase();
  rig.lifecycle.setResumed(false);
  EXPECT_FALSE(ticking());
  rig.frames->runFor(5000ms);
  EXPECT_EQ(background.phase(), phase);
  EXPECT_EQ(background.clarity(), 1.0);

  rig.lifecycle.setResumed(true);
  rig.frames->advance(16ms);
  EXPECT_NEAR(background.phase(), phase + 16.0 / 12000.0, 1e-6);

  // Ticker mode off freezes it the same way.
  rig.motion.setTickerModeEnabled(false);
  EXPECT_FALSE(ticking());
  rig.motion.setTickerModeEnabled(true);
  EXPECT_TRUE(background.isLifeRunning());
}

// Its window hidden to the tray or minimised, an alive landscape freezes and takes no frames;
// shown again, it goes on from where it stood.
TEST_F(ShanshuiBackgroundTest, AHiddenOrMinimisedWindowFreezesIt) {
  ShanshuiBackground background(rig.ticker, true);
  showAt(background);
  struct Way {
    const char* what;
    std::function<void()> leave;
    std::function<void()> back;
  };
  const Way ways[] = {
      {"hidden", [&] { background.hide(); }, [&] { background.show(); }},
      {"minimised", [&] { background.showMinimized(); }, [&] { background.showNormal(); }},
  };
  for (const Way& way : ways) {
    rig.frames->runFor(500ms);
    const double phase = background.phase();
    way.leave();
    EXPECT_FALSE(ticking()) << way.what;
    rig.frames->runFor(2000ms);
    EXPECT_EQ(background.phase(), phase) << way.what;
    way.back();
    EXPECT_TRUE(background.isLifeRunning()) << way.what;
  }
}

TEST_F(ShanshuiBackgroundTest, ASettledInactiveBackgroundSchedulesNoFrame) {
  ShanshuiBackground background(rig.ticker);
  showAt(background);
  PaintCounter counter(background);
  background.setActive(true);
  rig.frames->runFor(2000ms);
  background.setActive(false);
  rig.frames->runFor(1000ms);
  QCoreApplication::processEvents();
  ASSERT_EQ(background.clarity(), 0.0);

  counter.paints = 0;
  const int delivered = rig.frames->framesDelivered();
  rig.frames->runFor(3000ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  EXPECT_EQ(rig.frames->framesDelivered(), delivered);
  EXPECT_FALSE(rig.frames->isRunning());
  EXPECT_EQ(rig.ticker.subscriberCount(), 0);
}

TEST_F(ShanshuiBackgroundTest, AnAliveFrameRepaintsOnlyWhereBirdsAndWaterMove) {
  ShanshuiBackground background(rig.ticker, true);
  showAt(background);
  PaintCounter counter(background);
  frame();
  ASSERT_EQ(counter.paints, 1);
  const QRegion moving = ShanshuiPainter::movingArea(background.size());
  EXPECT_EQ(counter.lastRegion, moving);
  EXPECT_LT(moving.boundingRect().height(), background.height());

  // During the fade the whole picture changes, once the pale picture it starts with is there.
  background.setActive(false);
  ASSERT_TRUE(ShanshuiStillBuilder::waitForBuilds(60000));
  testing::drainEvents();
  frame();
  EXPECT_EQ(counter.paints, 2);
  EXPECT_EQ(counter.lastRegion, QRegion(background.rect()));
}

QImage shot(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The paper as the widget's own device pixels show it.
QImage paperOf(const QWidget& widget, QSize size) {
  const qreal dpr = widget.devicePixelRatioF();
  QImage paper((QSizeF(size) * dpr).toSize(), QImage::Format_RGB32);
  paper.setDevicePixelRatio(dpr);
  QPainter painter(&paper);
  ShanshuiPainter::paintPaper(painter, size, QRect(QPoint(0, 0), size));
  return paper;
}

QImage landscapeOf(testing::TickerRig& rig, QSize size) {
  ShanshuiBackground itself(rig.ticker);
  itself.resize(size);
  return shot(itself);
}

// Lets the worker finish and its pictures arrive.
void letPicturesArrive() {
  ASSERT_TRUE(ShanshuiStillBuilder::waitForBuilds(60000));
  testing::drainEvents();
}

// Settled, the landscape keeps only the picture it shows. A connect's reveal and a disconnect's
// fade start once the other one has been built on the worker, so none of their frames builds it
// in a paint; settled again, the landscape lets the one it no longer shows go.
TEST_F(ShanshuiBackgroundTest, ARevealAndAFadeStartWithThePictureTheyNeedBuiltAhead) {
  ShanshuiBackground background(rig.ticker);
  showAt(background);
  ASSERT_TRUE(background.holdsPicture(false));
  ASSERT_FALSE(background.holdsPicture(true));
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active ? "connect" : "disconnect");
    const double from = active ? 0.0 : 1.0;
    const double to = active ? 1.0 : 0.0;
    background.setActive(active);
    EXPECT_EQ(background.clarity(), from);
    letPicturesArrive();
    int between = 0;
    for (int i = 0; i < 200 && background.clarity() != to; ++i) {
      rig.frames->advance(16ms);
      if (background.clarity() > 0 && background.clarity() < 1) {
        ++between;
        ASSERT_TRUE(background.holdsPicture(false) && background.holdsPicture(true))
            << "a frame at clarity " << background.clarity() << " would build a picture";
      }
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(background.clarity(), to);
    EXPECT_GT(between, 40);
    QCoreApplication::processEvents();
    EXPECT_TRUE(background.holdsPicture(active));
    EXPECT_FALSE(background.holdsPicture(!active)) << "settled, it keeps one picture";
  }
}

// The tunnel changes back while the landscape is on its way to the other form. Whatever the
// moment, it settles at the form of the last change (clear exactly while active), keeps the
// one picture it shows and, pale, takes no frames.
TEST_F(ShanshuiBackgroundTest, AChangeBackAtAnyMomentSettlesAtTheLastForm) {
  enum class Moment { beforeThePicture, inTheFrameItArrives, aFrameLater, midway, atTheEnd };
  const std::pair<const char*, Moment> moments[] = {
      {"before the picture arrives", Moment::beforeThePicture},
      {"in the frame the picture arrives", Moment::inTheFrameItArrives},
      {"a frame later", Moment::aFrameLater},
      {"mid-way", Moment::midway},
      {"in the frame it ends", Moment::atTheEnd},
  };
  for (const bool last : {false, true}) {
    for (const auto& [name, moment] : moments) {
      SCOPED_TRACE(::testing::Message() << (last ? "disconnect, then connect " : "connect, then disconnect ")
                                        << name);
      ShanshuiBackground background(rig.ticker, last);
      showAt(background);
      background.setActive(!last);
      if (moment != Moment::beforeThePicture) letPicturesArrive();
      if (moment == Moment::aFrameLater) frame();
      if (moment == Moment::midway) rig.frames->runFor(450ms);
      if (moment == Moment::atTheEnd) {
        const double end = last ? 0.0 : 1.0;
        for (int i = 0; i < 200 && background.clarity() != end; ++i) frame();
        ASSERT_EQ(background.clarity(), end);
      }
      background.setActive(last);
      letPicturesArrive();
      rig.frames->runFor(2000ms);
      QCoreApplication::processEvents();
      EXPECT_EQ(background.clarity(), last ? 1.0 : 0.0);
      EXPECT_EQ(background.isLifeRunning(), last);
      EXPECT_EQ(ticking(), last);
      EXPECT_TRUE(background.holdsPicture(last));
      EXPECT_FALSE(background.holdsPicture(!last)) << "settled, it keeps one picture";
    }
  }
}

TEST_F(ShanshuiBackgroundTest, BuiltAheadThePaperShowsUntilTheLandscapeComesUpOverIt) {
  const QSize size(640, 360);
  ShanshuiBackground background(rig.ticker);
  background.buildAhead(size, background.devicePixelRatioF());
  background.resize(size);
  EXPECT_EQ(shot(background), paperOf(background, size)) << "nothing but the paper yet";
  EXPECT_FALSE(background.isLandscapeShown());

  letPicturesArrive();
  EXPECT_EQ(shot(background), paperOf(background, size)) << "it comes up from the paper";
  frame(ShanshuiBackground::kAppearDuration / 2);
  const QImage halfway = shot(background);
  EXPECT_NE(halfway, paperOf(background, size));
  EXPECT_NE(halfway, landscapeOf(rig, size));
  rig.frames->runFor(ShanshuiBackground::kAppearDuration);
  EXPECT_TRUE(background.isLandscapeShown());
  EXPECT_EQ(shot(background), landscapeOf(rig, size)) << "the same landscape in the end";
  EXPECT_FALSE(ticking());

  // A new size: the paper again, never the picture of the old size stretched or cut.
  const QSize larger(800, 450);
  background.resize(larger);
  EXPECT_EQ(shot(background), paperOf(background, larger));
  letPicturesArrive();
  rig.frames->runFor(ShanshuiBackground::kAppearDuration);
  EXPECT_EQ(shot(background), landscapeOf(rig, larger));
}

TEST_F(ShanshuiBackgroundTest, BuiltAheadALandscapeReadyBeforeItsFirstPaintShowsAtOnce) {
  // Also with animations off: nothing to wait for, nothing fades.
  for (const bool animationsOff : {false, true}) {
    rig.motion.setAnimationsDisabled(animationsOff);
    const QSize size(640, 360);
    ShanshuiBackground background(rig.ticker, animationsOff);
    background.buildAhead(size, background.devicePixelRatioF());
    letPicturesArrive();
    background.resize(size);
    if (animationsOff) {
      ShanshuiBackground clear(rig.ticker, true);
      clear.resize(size);
      EXPECT_EQ(shot(background), shot(clear)) << "the clear one, built ahead";
    } else {
      EXPECT_EQ(shot(background), landscapeOf(rig, size));
    }
    EXPECT_TRUE(background.isLandscapeShown());
    EXPECT_FALSE(ticking());
    // Going away with a build for another size in flight.
    background.resize(1280, 720);
    background.grab();
  }
}

// Hidden itself (the root's backdrop under the home flow), a landscape built ahead keeps no
// picture; hidden with its window (into the tray) it keeps them. Shown again, it is built anew
// and comes up over its paper as at the first start.
TEST_F(ShanshuiBackgroundTest, BuiltAheadItKeepsNoPictureWhileHiddenItself) {
  const QSize size(640, 360);
  QWidget window;
  window.resize(size);
  ShanshuiBackground background(rig.ticker, false, &window);
  background.resize(size);
  background.buildAhead(size, background.devicePixelRatioF());
  letPicturesArrive();
  window.show();
  testing::drainEvents();
  ASSERT_TRUE(background.isLandscapeShown());

  window.hide();
  EXPECT_TRUE(background.isLandscapeShown()) << "kept while only its window is hidden";
  window.show();
  testing::drainEvents();
  EXPECT_TRUE(background.isLandscapeShown());

  background.hide();
  EXPECT_FALSE(background.isLandscapeShown()) << "let go while hidden itself";
  letPicturesArrive();
  EXPECT_FALSE(background.isLandscapeShown()) << "and not built again while hidden";

  background.show();
  EXPECT_EQ(shot(background), paperOf(background, size));
  letPicturesArrive();
  rig.frames->runFor(ShanshuiBackground::kAppearDuration);
  EXPECT_TRUE(background.isLandscapeShown());
  EXPECT_EQ(shot(background), landscapeOf(rig, size));
}

// The pale still landscape and the alive one, for review.
TEST_F(ShanshuiBackgroundTest, Screenshots) {
  testing::PageRenderer renderer(QStringLiteral("zh"));
  ShanshuiBackground background(rig.ticker);
  EXPECT_FALSE(renderer.save(background, {1280, 720}, QStringLiteral("shanshui_still_1280x720")).isEmpty());
  background.setActive(true);
  rig.frames->runFor(4000ms);
  EXPECT_FALSE(renderer.save(background, {1280, 720}, QStringLiteral("shanshui_alive_1280x720")).isEmpty());
  background.setActive(false);
  rig.frames->runFor(300ms);
  EXPECT_FALSE(renderer.save(background, {1280, 720}, QStringLiteral("shanshui_fading_1280x720")).isEmpty());
}

}  // namespace
}  // namespace ferrowyn::ui
