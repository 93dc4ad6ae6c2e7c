#include "ui/features/vpn/presentation/widgets/connect_orb_painter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <optional>
#include <string>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/features/vpn/presentation/widgets/tests/picture_difference.h"

namespace ferrowyn::ui {
namespace {

using orb_test::largestDifference;
using orb_test::whereDifferent;

const QColor kIdleTint(0xFF71978A);
const QColor kBusyTint(0xFFB29158);
const QColor kConnectedTint(0xFF52866A);

std::shared_ptr<const BoatWaterSnapshot> calmWater() { return BoatWaterModel().snapshot(); }

// Rendered at 280 x 280, so one design unit is one pixel, on a white page.
QImage render(const ConnectOrbPainter& orb, int size = 280, ConnectOrbLayers* layers = nullptr) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  orb.paint(painter, QSizeF(size, size), layers);
  return image;
}

// The darkest lightness around a point, so that antialiased strokes are found where they run.
int darkest(const QImage& image, QPoint at) {
  int lightness = 255;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      lightness = std::min(lightness, image.pixelColor(at + QPoint(dx, dy)).lightness());
  return lightness;
}

bool isPaper(QColor c) { return c.red() > 225 && c.green() > 222 && c.blue() > 210; }
bool isWater(QColor c) { return c.green() > c.red() + 15 && c.lightness() < 215; }
bool isInk(QColor c) { return c.lightness() < 140 && c.green() >= c.red(); }

TEST(ConnectOrbPainterTest, IdleOrbShowsASmallBoatOnLowWaterInAPaperFace) {
  const QImage image = render(ConnectOrbPainter(kIdleTint, 0, 0, 0, false, false, calmWater()));
  EXPECT_TRUE(isPaper(image.pixelColor(100, 90)));   // upper face
  EXPECT_TRUE(isPaper(image.pixelColor(120, 172)));  // above the idle water line, left of the boat
  EXPECT_TRUE(isWater(image.pixelColor(110, 205)));  // below the water line of 186
  // Mainsail of the boat at 0.61 of its size: (-8, -30) in boat units.
  EXPECT_TRUE(isInk(image.pixelColor(140 - 5, 187 - 18)));
  // Hull just above the water line.
  EXPECT_TRUE(isInk(image.pixelColor(140, 187 - 4)));
  // Outside the glow the page is untouched.
  EXPECT_EQ(image.pixelColor(2, 278), QColor(Qt::white));
}

TEST(ConnectOrbPainterTest, ConnectedOrbRaisesTheWaterGrowsTheBoatAndAddsRings) {
  const QImage idle = render(ConnectOrbPainter(kConnectedTint, 0, 1, 0, false, false, calmWater()));
  const QImage connected =
      render(ConnectOrbPainter(kConnectedTint, 0, 1, 0, false, true, calmWater()));
  EXPECT_TRUE(isWater(connected.pixelColor(100, 170)));           // water line now at 152
  EXPECT_TRUE(isInk(connected.pixelColor(140 - 8, 153 - 30)));    // full-size mainsail
  EXPECT_TRUE(isPaper(connected.pixelColor(140 - 8, 153 - 66)));  // above the mast top
  // The third ring sits at radius 116 at t = 0; the first two hide under the face and ring.
  EXPECT_NE(connected.pixelColor(140 + 116, 130), idle.pixelColor(140 + 116, 130));
}

TEST(ConnectOrbPainterTest, BusyArcTurnsOnTheOuterRing) {
  const auto point = [](double angle) {
    return QPoint(static_cast<int>(std::lround(140 + 98 * std::cos(angle))),
                  static_cast<int>(std::lround(130 + 98 * std::sin(angle))));
  };
  const QImage still = render(ConnectOrbPainter(kBusyTint, 0, 0.5, 0, false, false, calmWater()));
  const QImage busy = render(ConnectOrbPainter(kBusyTint, 0, 0.5, 0, true, false, calmWater()));
  // At t = 0 the arc runs clockwise from angle 0 to 0.62; at t = 0.8 it is half way round.
  EXPECT_LT(darkest(busy, point(0.31)), darkest(still, point(0.31)) - 30);
  EXPECT_EQ(darkest(busy, point(3.14 + 0.31)), darkest(still, point(3.14 + 0.31)));
  const QImage later = render(ConnectOrbPainter(kBusyTint, 0.8, 0.5, 0, true, false, calmWater()));
  const QImage laterStill =
      render(ConnectOrbPainter(kBusyTint, 0.8, 0.5, 0, false, false, calmWater()));
  EXPECT_LT(darkest(later, point(3.14 + 0.31)), darkest(laterStill, point(3.14 + 0.31)) - 30);
  EXPECT_EQ(darkest(later, point(0.31)), darkest(laterStill, point(0.31)));
}

TEST(ConnectOrbPainterTest, PressShrinksThePicture) {
  const QImage up = render(ConnectOrbPainter(kIdleTint, 0, 0, 0, false, false, calmWater()));
  const QImage down = render(ConnectOrbPainter(kIdleTint, 0, 0, 1, false, false, calmWater()));
  // The picture shrinks towards the centre: the outer ring moves in from radius 98 to 93.1.
  EXPECT_LT(darkest(up, {140 - 98, 130}), darkest(down, {140 - 98, 130}) - 10);
  EXPECT_LT(darkest(down, {140 - 93, 130}), darkest(up, {140 - 93, 130}) - 10);
}

// The kept layers give the same picture as painting everything, pressed or not, and follow a
// change of tint.
TEST(ConnectOrbPainterTest, KeptLayersPaintTheSamePicture) {
  ConnectOrbLayers layers;
  for (double press : {0.0, 0.6}) {
    for (QColor tint : {kIdleTint, kConnectedTint}) {
      const ConnectOrbPainter orb(tint, 2.3, 0.4, press, true, true, calmWater());
      // Pressed, the kept layers are resampled: their edges may differ a little more.
      EXPECT_LE(largestDifference(render(orb, 240), render(orb, 240, &layers)), press == 0 ? 8 : 16)
          << "press " << press << " tint " << tint.name().toStdString();
    }
  }
}

// The frames compared: each state's picture, at rest and moving, pressed, and at another size.
struct OrbFrame {
  const char* name;
  int size;
  ConnectOrbPainter orb;
};

std::vector<OrbFrame> orbFrames() {
  BoatWaterModel model;
  model.disturb(0.36, 60, 0.055);
  model.disturb(0.64, -40, 0.055);
  for (int i = 0; i < 8; ++i) model.step(0.04);
  const auto moving = model.snapshot();
  const auto calm = BoatWaterModel().snapshot();
  const QColor idle(0xFF71978A), busy(0xFFB29158), connected(0xFF52866A), error(0xFFB4685C);
  return {
      {"idle_moving", 240, {idle, 0.9, 0, 0, false, false, moving}},
      {"idle_calm_full_breath", 240, {idle, 1.8, 0, 0, false, false, calm}},
      {"connecting", 240, {busy, 1.7, 0.6, 0, true, false, moving}},
      {"connected", 240, {connected, 2.3, 1, 0, false, true, moving}},
      {"connected_small", 200, {connected, 5.1, 1, 0, false, true, moving}},
      {"error", 240, {error, 0, 0, 0, false, false, calm}},
      {"pressed", 240, {idle, 0.4, 0, 0.6, false, false, moving}},
  };
}

// Frames drawn from the kept layers against pictures of the same frames drawn stroke by stroke
// before there were layers: only the edges of antialiased shapes may differ, by a few levels.
TEST(ConnectOrbPainterTest, FramesMatchTheReferencePictures) {
  ConnectOrbLayers layers;
  for (const OrbFrame& frame : orbFrames()) {
    const QString file = QStringLiteral(FERROWYN_ORB_FRAMES_DIR "/") + frame.name + ".png";
    const QImage reference = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(reference.isNull()) << file.toStdString();
    const QImage drawn = render(frame.orb, frame.size, &layers);
    EXPECT_LE(largestDifference(reference, drawn), 4)
        << frame.name << " " << whereDifferent(reference, drawn);
    EXPECT_LE(largestDifference(reference, render(frame.orb, frame.size)), 1) << frame.name;
  }
}

// Painting only where a frame says it changed, over the previous frame, gives the frame itself:
// through the breathing of ring and glow, the busy arc going round and the water rising.
TEST(ConnectOrbPainterTest, PaintingTheChangedAreaOverThePreviousFrameGivesTheFrame) {
  BoatWaterModel model;
  model.disturb(0.4, 50, 0.06);
  const QSize size(240, 240);
  for (const bool busy : {false, true}) {
    ConnectOrbLayers layers;
    std::optional<ConnectOrbPainter> previous;
    int wholeFrames = 0;
    QImage shown(size, QImage::Format_ARGB32_Premultiplied);
    for (int frame = 0; frame < 60; ++frame) {
      model.step(0.04);
      const double t = 0.3 + 0.04 * frame;
      const ConnectOrbPainter orb(kBusyTint, t, busy ? std::min(1.0, t / 2) : 0, 0, busy, false,
                                  model.snapshot());
      if (!previous) {
        shown.fill(Qt::white);
        QPainter painter(&shown);
        orb.paint(painter, QSizeF(size), &layers);
      } else {
        const QRegion changed = orb.changedArea(*previous, QSizeF(size));
        if (changed.boundingRect().height() == size.height()) ++wholeFrames;
        QPainter painter(&shown);
        painter.setClipRegion(changed);
        painter.fillRect(shown.rect(), Qt::white);
        orb.paint(painter, QSizeF(size), &layers);
      }
      previous = orb;
      const QImage whole = render(orb, 240, &layers);
      ASSERT_EQ(largestDifference(shown, whole), 0)
          << "frame " << frame << " " << whereDifferent(shown, whole);
    }
    // Only a step of the glow's breathing repaints all of it.
    EXPECT_LE(wholeFrames, 6) << "busy " << busy;
  }
}

// The water in front and the boat are kept while the water lies still: a frame from the kept
// layers is the frame drawn afresh, to a level or two of rounding, whether the water holds still
// or only its swell, the boat's heave or its tilt, the tint or the water line changed.
TEST(ConnectOrbPainterTest, KeptLayersFollowEveryChangeOfTheStillWater) {
  BoatWaterSnapshot::Row swell{};
  for (int i = 0; i < 12; ++i) swell[i] = swell[64 - i] = 4 - i / 3.0;
  struct Still {
    BoatWaterSnapshot::Row heights;
    double boatOffset;
    double boatTilt;
    QColor tint;
    double progress;
  };
  const Still states[] = {
      {{}, 0, 0, kIdleTint, 0},    {swell, 0, 0, kIdleTint, 0}, {swell, 3, 0, kIdleTint, 0},
      {swell, 3, 6, kIdleTint, 0}, {swell, 3, 6, kBusyTint, 0}, {swell, 3, 6, kBusyTint, 0.4},
      {{}, 0, 0, kIdleTint, 0},
  };
  ConnectOrbLayers kept;
  double t = 0.3;
  for (const Still& still : states) {
    for (int frame = 0; frame < 3; ++frame, t += 0.04) {
      const ConnectOrbPainter orb(
          still.tint, t, still.progress, 0, false, false,
          std::make_shared<BoatWaterSnapshot>(still.heights, still.boatOffset, still.boatTilt));
      ConnectOrbLayers fresh;
      const QImage fromKept = render(orb, 240, &kept);
      const QImage drawnAfresh = render(orb, 240, &fresh);
      ASSERT_LE(largestDifference(fromKept, drawnAfresh), 2)
          << "state " << (&still - states) << " frame " << frame << " "
          << whereDifferent(fromKept, drawnAfresh);
    }
  }
}
TEST(ConnectOrbPainterTest, RepaintsOnlyWhenSomethingDiffers) {
  const auto water = calmWater();
  const ConnectOrbPainter base(kIdleTint, 1, 0.5, 0.2, false, false, water);
  EXPECT_FALSE(ConnectOrbPainter(kIdleTint, 1, 0.5, 0.2, false, false, water).shouldRepaint(base));
  const ConnectOrbPainter changed[] = {
      {kBusyTint, 1, 0.5, 0.2, false, false, water},
      {kIdleTint, 1.04, 0.5, 0.2, false, false, water},
      {kIdleTint, 1, 0.6, 0.2, false, false, water},
      {kIdleTint, 1, 0.5, 0.3, false, false, water},
      {kIdleTint, 1, 0.5, 0.2, true, false, water},
      {kIdleTint, 1, 0.5, 0.2, false, true, water},
      // An equal copy of the water is still another frame's snapshot.
      {kIdleTint, 1, 0.5, 0.2, false, false, calmWater()},
  };
  for (const auto& painter : changed) EXPECT_TRUE(painter.shouldRepaint(base));
}

TEST(ConnectOrbPainterTest, WritesPicturesToLookAt) {
  BoatWaterModel model;
  model.disturb(0.36, 60, 0.055);
  model.disturb(0.64, -40, 0.055);
  for (int i = 0; i < 8; ++i) model.step(0.04);
  const QString folder = QStringLiteral(FERROWYN_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  struct Shot {
    const char* name;
    ConnectOrbPainter orb;
  };
  const Shot shots[] = {
      {"orb_idle", {kIdleTint, 0.9, 0, 0, false, false, model.snapshot()}},
      {"orb_connecting", {kBusyTint, 0.9, 0.6, 0, true, false, model.snapshot()}},
      {"orb_connected", {kConnectedTint, 0.9, 1, 0, false, true, model.snapshot()}},
      {"orb_error", {QColor(0xFFB4685C), 0, 0, 0, false, false, calmWater()}},
  };
  for (const auto& shot : shots) {
    const QImage image = render(shot.orb, 240);
    EXPECT_TRUE(image.save(folder + "/" + shot.name + ".png")) << shot.name;
  }
}

}  // namespace
}  // namespace ferrowyn::ui
