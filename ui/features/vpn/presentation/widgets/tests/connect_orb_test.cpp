#include "ui/features/vpn/presentation/widgets/connect_orb.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QBackingStore>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "ui/core/animation/curves.h"
#include "ui/core/localization/active_language.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/vpn/presentation/widgets/tests/picture_difference.h"
#include "ui/shared/overlay/alert_dialog.h"
#include "ui/shared/overlay/show_dialog.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::TickerRig;

// Design units to the pixels of a 240-wide orb at the widget's origin.
QPoint at(double x, double y) {
  return QPoint(static_cast<int>(std::lround(x * 240 / 280)),
                static_cast<int>(std::lround(y * 240 / 280)));
}

// A pointer moving over the widget without a button held.
void hover(QWidget* widget, QPoint position) {
  QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// Lays the orb's present frame, drawn afresh on its own, over a 240 x 240 picture.
void layPresentFrame(const ConnectOrb& orb, QImage& picture) {
  const TunnelState state = orb.tunnelState();
  const ConnectOrbPainter present(orb.tint(), orb.elapsed(), orb.progress(), orb.pressLevel(),
                                  isBusyTunnelState(state), state == TunnelState::connected,
                                  orb.water().snapshot());
  QImage alone(240, 240, QImage::Format_ARGB32_Premultiplied);
  alone.fill(Qt::transparent);
  ConnectOrbLayers layers;
  {
    QPainter painter(&alone);
    present.paint(painter, QSizeF(240, 240), &layers);
  }
  QPainter(&picture).drawImage(0, 0, alone);
}

class ConnectOrbTest : public ::testing::Test {
 protected:
  std::unique_ptr<ConnectOrb> makeOrb(TunnelState state = TunnelState::idle) {
    auto orb = std::make_unique<ConnectOrb>(rig.ticker, state);
    orb->resize(240, 240);
    orb->setTapAction([this] { ++taps; });
    return orb;
  }
  void frame(std::chrono::milliseconds step) { rig.frames->advance(step); }

  TickerRig rig;
  int taps = 0;
};

struct StateRow {
  TunnelState state;
  QRgb tint;
  const char* headline;
  bool busy;
};

TEST_F(ConnectOrbTest, StateTable) {
  const StateRow rows[] = {
      {TunnelState::idle, 0xFF71978A, "开启澜帆", false},
      {TunnelState::requestingPermission, 0xFFB29158, "起航中", true},
      {TunnelState::issuingConfig, 0xFFB29158, "起航中", true},
      {TunnelState::connecting, 0xFFB29158, "起航中", true},
      {TunnelState::connected, 0xFF52866A, "已抵彼岸", false},
      {TunnelState::disconnecting, 0xFFB29158, "归航中", true},
      {TunnelState::error, 0xFFB4685C, "点按重试", false},
  };
  for (const auto& row : rows) {
    for (bool reconnecting : {false, true}) {
      for (bool withTap : {false, true}) {
        ConnectOrb orb(rig.ticker, row.state);
        orb.resize(240, 240);
        orb.setReconnecting(reconnecting);
        int calls = 0;
        if (withTap) orb.setTapAction([&] { ++calls; });
        const std::string what = tunnelStateName(row.state).toStdString() +
                                 (reconnecting ? " reconnecting" : "") + (withTap ? " tap" : "");
        const bool enabled = withTap && (!row.busy || reconnecting);
        EXPECT_EQ(orb.tint().rgba(), row.tint) << what;
        EXPECT_EQ(orb.headline(), QString::fromUtf8(row.headline)) << what;
        EXPECT_EQ(orb.isTapEnabled(), enabled) << what;
        // Assistive technology reads it as disabled; the widget keeps the keyboard.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&orb);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->state().disabled, !enabled) << what;
        EXPECT_EQ(orb.focusPolicy(), enabled ? Qt::StrongFocus : Qt::NoFocus) << what;
        EXPECT_EQ(orb.isAnimating(), row.state != TunnelState::error) << what;
        EXPECT_EQ(orb.isClockRunning(), row.state != TunnelState::error) << what;
        QTest::mouseClick(&orb, Qt::LeftButton, {}, at(140, 130));
        QTest::keyClick(&orb, Qt::Key_Space);
        EXPECT_EQ(calls, enabled ? 2 : 0) << what;
      }
    }
  }
}

TEST_F(ConnectOrbTest, HeadlinesFollowTheLanguage) {
  auto orb = makeOrb(TunnelState::connected);
  i18n::setActiveLanguageCode("en");
  EXPECT_EQ(orb->headline(), QStringLiteral("Connected"));
  i18n::setActiveLanguageCode("zh");
  EXPECT_EQ(orb->headline(), QStringLiteral("已抵彼岸"));
}

TEST_F(ConnectOrbTest, UpdatesAtMostEvery32Milliseconds) {
  auto orb = makeOrb();
  frame(16ms);  // the first frame only records the time
  EXPECT_EQ(orb->elapsed(), 0);

  QTest::mousePress(orb.get(), Qt::LeftButton, {}, at(140, 190));  // a ripple at u = 0.5
  BoatWaterModel expected;
  expected.disturb(0.5, 68);
  ASSERT_EQ(orb->water().velocities(), expected.velocities());

  frame(20ms);  // 20 ms after the last processed frame: nothing
  EXPECT_EQ(orb->elapsed(), 0);
  EXPECT_EQ(orb->water().heights(), BoatWaterModel::Row{});
  EXPECT_EQ(orb->pressLevel(), 0);

  frame(20ms);  // 40 ms after it: one step of 0.04 s
  EXPECT_NEAR(orb->elapsed(), 0.04, 1e-12);
  EXPECT_EQ(expected.step(0.04), 7);
  EXPECT_EQ(orb->water().heights(), expected.heights());
  EXPECT_DOUBLE_EQ(orb->pressLevel(), 0.8);  // 0 + (1 - 0) * min(20 * 0.04, 1)

  frame(200ms);  // a stall: the clock counts it all, the water only 0.064 s of it
  EXPECT_NEAR(orb->elapsed(), 0.24, 1e-12);
  expected.step(0.064);
  EXPECT_EQ(orb->water().heights(), expected.heights());
  EXPECT_EQ(orb->pressLevel(), 1);
}

// The orb keeps its last frame and draws anew only what changed; whatever it shows must be the
// whole present frame, as a painter of the same state draws it from scratch.
TEST_F(ConnectOrbTest, TheShownPictureIsThePresentFrameAfterEveryUpdate) {
  for (const TunnelState state : {TunnelState::idle, TunnelState::connecting}) {
    auto orb = makeOrb(state);
    orb->setReconnecting(true);  // a busy orb that still ripples
    frame(16ms);
    const QColor background = orb->palette().color(QPalette::Window);
    for (int i = 0; i < 40; ++i) {
      if (i % 7 == 0) QTest::mousePress(orb.get(), Qt::LeftButton, {}, at(110 + 4 * i, 190));
      if (i % 7 == 3) QTest::mouseRelease(orb.get(), Qt::LeftButton, {}, at(110 + 4 * i, 190));
      frame(40ms);
      const QImage shown = orb->grab().toImage().convertToFormat(QImage::Format_RGB32);
      QImage expected(240, 240, QImage::Format_RGB32);
      expected.fill(background);
      layPresentFrame(*orb, expected);
      // Above the headline, which the widget adds; a level of rounding where clipped.
      const QRect picture(0, 0, 240, 200);
      ASSERT_LE(orb_test::largestDifference(shown.copy(picture), expected.copy(picture)), 1)
          << "frame " << i << " "
          << orb_test::whereDifferent(shown.copy(picture), expected.copy(picture));
    }
  }
}

TEST_F(ConnectOrbTest, ConnectingRaisesTheWaterOverOnePointTwoSeconds) {
  auto orb = makeOrb();
  frame(16ms);
  orb->setTunnelState(TunnelState::connecting);
  EXPECT_EQ(orb->progress(), 0);
  EXPECT_EQ(orb->tint(), ConnectOrb::tintFor(TunnelState::idle));  // the tint fades over 0.6 s

  frame(40ms);
  EXPECT_NEAR(orb->progress(), curves::easeInOutCubic(0.04 / 1.2), 1e-12);
  // The swell goes up on one side of the boat and down on the other.
  EXPECT_GT(orb->water().heights()[23], 0);
  EXPECT_LT(orb->water().heights()[41], 0);

  for (int i = 0; i < 14; ++i) frame(40ms);  // 0.6 s in all
  EXPECT_NEAR(orb->progress(), 0.5, 1e-9);
  EXPECT_EQ(orb->tint(), ConnectOrb::tintFor(TunnelState::connecting));
  EXPECT_NEAR(ConnectOrbPainter::waterLine(orb->progress()), 169, 1e-6);

  for (int i = 0; i < 20; ++i) frame(40ms);
  EXPECT_EQ(orb->progress(), 1);
  EXPECT_EQ(ConnectOrbPainter::waterLine(orb->progress()), 152);

  // A later connected state keeps the water up; the orb is created full when connected.
  orb->setTunnelState(TunnelState::connected);
  frame(40ms);
  EXPECT_EQ(orb->progress(), 1);
  EXPECT_EQ(makeOrb(TunnelState::connected)->progress(), 1);
  EXPECT_EQ(makeOrb(TunnelState::disconnecting)->progress(), 1);
  EXPECT_EQ(makeOrb(TunnelState::connecting)->progress(), 0);
}

TEST_F(ConnectOrbTest, ErrorResetsAtOnceStopsTheClockAndStillTakesTaps) {
  auto orb = makeOrb(TunnelState::connected);
  frame(16ms);
  QTest::mousePress(orb.get(), Qt::LeftButton, {}, at(140, 190));
  frame(40ms);
  ASSERT_NE(orb->water().heights(), BoatWaterModel::Row{});
  ASSERT_GT(orb->pressLevel(), 0);

  orb->setTunnelState(TunnelState::error);
  EXPECT_EQ(orb->progress(), 0);
  EXPECT_EQ(orb->pressLevel(), 0);
  EXPECT_EQ(orb->tint(), ConnectOrb::tintFor(TunnelState::error));
  EXPECT_EQ(orb->water().heights(), BoatWaterModel::Row{});
  EXPECT_EQ(orb->water().velocities(), BoatWaterModel::Row{});
  EXPECT_FALSE(orb->isClockRunning());
  EXPECT_EQ(rig.ticker.subscriberCount(), 0);

  QTest::mouseRelease(orb.get(), Qt::LeftButton, {}, at(140, 190));
  EXPECT_EQ(taps, 1);
  QTest::mousePress(orb.get(), Qt::LeftButton, {}, at(140, 190));
  EXPECT_EQ(orb->water().velocities(), BoatWaterModel::Row{});  // no ripples in error

  // Retrying brings the clock back with a fresh time base.
  orb->setTunnelState(TunnelState::connecting);
  EXPECT_TRUE(orb->isClockRunning());
  frame(100ms);
  EXPECT_EQ(orb->elapsed(), 0.04);
}

TEST_F(ConnectOrbTest, ClockStopsInTheBackgroundWithoutTickerModeAndWithoutAnimations) {
  struct Gate {
    const char* what;
    std::function<void(bool closed)> set;
    bool showsFinalPicture;  // which also sets the animation time back to 0
  };
  const Gate gates[] = {
      {"not resumed", [this](bool closed) { rig.lifecycle.setResumed(!closed); }, false},
      {"ticker mode off", [this](bool closed) { rig.motion.setTickerModeEnabled(!closed); }, false},
      {"animations disabled", [this](bool closed) { rig.motion.setAnimationsDisabled(closed); },
       true},
  };
  for (const auto& gate : gates) {
    auto orb = makeOrb();
    frame(16ms);
    frame(40ms);
    const double elapsed = gate.showsFinalPicture ? 0 : orb->elapsed();
    gate.set(true);
    EXPECT_FALSE(orb->isAnimating()) << gate.what;
    EXPECT_FALSE(orb->isClockRunning()) << gate.what;
    EXPECT_FALSE(rig.ticker.isRunning()) << gate.what;
    gate.set(false);
    EXPECT_TRUE(orb->isClockRunning()) << gate.what;
    frame(40ms);  // only records the new time base
    EXPECT_EQ(orb->elapsed(), elapsed) << gate.what;
    frame(40ms);
    EXPECT_NEAR(orb->elapsed(), elapsed + 0.04, 1e-12) << gate.what;
  }
}

// Hidden to the tray or minimised, the window shows nothing of the orb: its clock stops, and with
// it the ticker's frames, until the window is back.
TEST_F(ConnectOrbTest, ClockStopsWhileTheWindowIsHiddenOrMinimised) {
  QWidget window;
  auto* orb = new ConnectOrb(rig.ticker, TunnelState::idle, &window);
  window.resize(300, 300);
  window.show();
  ASSERT_TRUE(orb->isClockRunning());
  struct Way {
    const char* what;
    std::function<void()> leave;
    std::function<void()> back;
  };
  const Way ways[] = {
      {"hidden", [&] { window.hide(); }, [&] { window.show(); }},
      {"minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
  };
  for (const Way& way : ways) {
    frame(16ms);
    way.leave();
    EXPECT_FALSE(orb->isAnimating()) << way.what;
    EXPECT_FALSE(rig.ticker.isRunning()) << way.what;
    way.back();
    EXPECT_TRUE(orb->isClockRunning()) << way.what;
    EXPECT_TRUE(rig.ticker.isRunning()) << way.what;
  }
}

// A still picture beneath the orb, as the home page's landscape lies beneath it: one colour above,
// another below, counting its paints.
class PictureBeneath : public QWidget {
 public:
  using QWidget::QWidget;
  void setColours(QColor top, QColor bottom) {
    _top = top;
    _bottom = bottom;
    update();
  }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), height() / 2), _top);
    painter.fillRect(QRect(0, height() / 2, width(), height() - height() / 2), _bottom);
  }

 private:
  QColor _top = QColor(0xD8, 0xE4, 0xDC);
  QColor _bottom = QColor(0x9A, 0xB4, 0xA8);
};

TEST_F(ConnectOrbTest, OverAStillPictureItsFramesLeaveWhatLiesBeneathUnpaintedYetShowIt) {
  QWidget window;
  window.resize(300, 300);
  auto* beneath = new PictureBeneath(&window);
  beneath->setGeometry(window.rect());
  auto* page = new QWidget(&window);  // transparent, as the home page's content over its landscape
  page->setGeometry(window.rect());
  auto* orb = new ConnectOrb(rig.ticker, TunnelState::idle, page);
  orb->setGeometry(30, 20, 240, 240);
  window.show();
  const auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      frame(40ms);
      QCoreApplication::sendPostedEvents();
      QApplication::processEvents();
    }
  };
  // What the window shows of the orb against the orb's own frame laid over what lies beneath.
  const auto expectShown = [&](const char* when) {
    auto* shown = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
    ASSERT_NE(shown, nullptr);
    const QRect there(orb->mapTo(&window, QPoint(0, 0)), orb->size());
    const QImage onWindow = shown->copy(there).convertToFormat(QImage::Format_RGB32);
    QImage expected = beneath->grab(there).toImage().convertToFormat(QImage::Format_RGB32);
    layPresentFrame(*orb, expected);
    // Above the headline; the still water is laid from its layer, to a level or two of rounding.
    const QRect picture(0, 0, 240, 200);
    EXPECT_LE(orb_test::largestDifference(onWindow.copy(picture), expected.copy(picture)), 2)
        << when << " " << orb_test::whereDifferent(onWindow.copy(picture), expected.copy(picture));
  };
  frames(6);
  expectShown("after its first frames");
  ASSERT_TRUE(orb->laysWhatLiesBeneath());
  const int paintsBefore = beneath->paints;
  frames(20);
  EXPECT_EQ(beneath->paints, paintsBefore) << "the still picture was painted for the orb's frames";
  expectShown("while the picture beneath stands still");

  // What lies beneath changes, and its painter says so: the orb shows the new picture.
  beneath->setColours(QColor(0xF0, 0xE6, 0xD2), QColor(0x6E, 0x8C, 0x9A));
  orb->lookBeneathAgain();
  frames(1);
  expectShown("right after the picture beneath changed");
  frames(10);
  expectShown("frames after the picture beneath changed");
  EXPECT_TRUE(orb->laysWhatLiesBeneath());

  // Moved within its window (its parent moves, not the orb in it), and exposed: it looks again.
  page->move(0, 10);
  frames(3);
  expectShown("after it moved in its window");
  window.repaint();
  frames(2);
  expectShown("after the whole window was painted again");
}

TEST_F(ConnectOrbTest, WithAnimationsDisabledThePictureJumpsToItsEnd) {
  auto orb = makeOrb();
  frame(16ms);
  QTest::mousePress(orb.get(), Qt::LeftButton, {}, at(140, 190));
  frame(40ms);
  rig.motion.setAnimationsDisabled(true);
  EXPECT_EQ(orb->pressLevel(), 0);
  EXPECT_EQ(orb->elapsed(), 0);
  EXPECT_EQ(orb->water().heights(), BoatWaterModel::Row{});

  orb->setTunnelState(TunnelState::connected);
  EXPECT_EQ(orb->progress(), 1);
  EXPECT_EQ(orb->tint(), ConnectOrb::tintFor(TunnelState::connected));
  EXPECT_FALSE(orb->isClockRunning());
}

TEST_F(ConnectOrbTest, RipplesOnlyFromThePointerOnTheWater) {
  auto orb = makeOrb();
  frame(16ms);
  const BoatWaterModel::Row still{};
  struct Press {
    const char* what;
    double x, y;
    bool ripples;
  };
  const Press presses[] = {
      {"outside the face", 140 + 84, 140, false},
      {"corner of the square", 270, 270, false},
      {"above y = 106", 140, 100, false},
      {"inside near the bottom rim", 140, 130 + 82, true},
      {"on the water", 140, 190, true},
  };
  for (const auto& press : presses) {
    auto fresh = makeOrb();
    frame(16ms);
    QTest::mousePress(fresh.get(), Qt::LeftButton, {}, at(press.x, press.y));
    EXPECT_EQ(fresh->water().velocities() != still, press.ripples) << press.what;
    QTest::mouseRelease(fresh.get(), Qt::LeftButton, {}, at(press.x, press.y));
  }

  // A hovering move of more than one unit makes a pair of opposite ripples.
  hover(orb.get(), at(120, 190));
  EXPECT_EQ(orb->water().velocities(), still);  // the first position only
  hover(orb.get(), at(135, 190));
  const auto& v = orb->water().velocities();
  const double u = (at(135, 190).x() * 280.0 / 240 - 57) / 166;
  EXPECT_GT(v[static_cast<int>(std::lround(u * 64))], 0);
  EXPECT_LT(v[static_cast<int>(std::lround((u + 0.11) * 64))], 0);

  // A busy orb that takes no taps makes no ripples either.
  auto busy = makeOrb(TunnelState::connecting);
  frame(16ms);
  QTest::mousePress(busy.get(), Qt::LeftButton, {}, at(140, 190));
  EXPECT_EQ(busy->water().velocities(), still);
}

TEST_F(ConnectOrbTest, IsAPushButtonToAssistiveTechnology) {
  auto orb = makeOrb(TunnelState::connected);
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(orb.get());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("澜帆连接"));
  EXPECT_EQ(button->text(QAccessible::Value), QStringLiteral("已抵彼岸"));
  EXPECT_FALSE(button->state().disabled);

  QAccessibleActionInterface* actions = button->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps, 1);
  QTest::keyClick(orb.get(), Qt::Key_Return);
  QTest::keyClick(orb.get(), Qt::Key_Enter);
  EXPECT_EQ(taps, 3);

  orb->setTunnelState(TunnelState::disconnecting);
  EXPECT_EQ(button->text(QAccessible::Value), QStringLiteral("归航中"));
  EXPECT_TRUE(button->state().disabled);
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps, 3);
}

TEST_F(ConnectOrbTest, BehindAnOpenDialogAssistiveTechnologyCannotPressItAndReadsItDisabled) {
  QWidget window;
  ConnectOrb* orb = makeOrb(TunnelState::connected).release();
  orb->setParent(&window);
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(orb);
  QAccessibleActionInterface* actions = button->actionInterface();
  ASSERT_NE(actions, nullptr);
  auto* dialog = new AlertDialog(QStringLiteral("发现新版本 9.9.9"), QStringLiteral("正文"));
  auto answer = showDialog<bool>(orb, dialog);
  EXPECT_TRUE(button->state().disabled);
  EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps, 0);
  dialog->dismiss();
  EXPECT_EQ(testing::runTask(std::move(answer)), std::nullopt);
  EXPECT_FALSE(button->state().disabled);
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace ferrowyn::ui
