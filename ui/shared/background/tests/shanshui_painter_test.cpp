/*
 * Compares pictures painted by ShanshuiPainter pixel by pixel, and checks the bird counts and
 * water line ends that the scene code returns. The frame helper paints a complete image for one
 * clarity and one phase; the tests then compare such images exactly, or within a tolerance where
 * scaling is involved. A painter reused across calls carries its still pictures along, so the
 * order of the clarities in a test decides which ones it holds. A second painter gives a result
 * that does not depend on that history.
 */
#include "ui/shared/background/shanshui_painter.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "ui/shared/background/shanshui_scene.h"
#include "ui/shared/background/shanshui_still.h"

namespace ferrowyn::ui {
namespace {

const QSize kCanvas(1280, 720);

// Paints the whole canvas at clarity c (0 pale, 1 clear) and phase p. The image has size times dpr
// pixels, so 1280x720 at 2 becomes 2560x1440, while the painting stays in logical coordinates.
QImage frame(ShanshuiPainter& painter, double c, double p, QSize size = kCanvas, qreal dpr = 1) {
  QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  // A new QImage holds undefined pixels. The fill makes results comparable and leaves magenta
  // wherever the painter misses a spot.
  image.fill(Qt::magenta);
  QPainter canvas(&image);
  painter.paint(canvas, size, dpr, c, p);
  return image;
}

TEST(ShanshuiPainter, ThePalePictureDoesNotMoveWithThePhase) {
  ShanshuiPainter painter;
  const QImage start = frame(painter, 0, 0);
  EXPECT_EQ(frame(painter, 0, 0.37), start);
  EXPECT_EQ(frame(painter, 0, 0.81), start);
}

TEST(ShanshuiPainter, RepaintingTheMovingAreaGivesTheWholeNextFrame) {
  // Also on a high-density screen, where the moving strokes' pictures sit at device pixels.
  for (const qreal dpr : {1.0, 2.0}) {
    ShanshuiPainter painter;
    // At 1 a single still picture lies under the moving strokes; at 0.4 both the pale and the
    // clear one are needed.
    for (const double c : {1.0, 0.4}) {
      const QImage expected = frame(painter, c, 0.63, kCanvas, dpr);
      QImage image = frame(painter, c, 0.2, kCanvas, dpr);
      ASSERT_NE(image, expected) << "c " << c << ": the phase must move something";
      {
        // Only the phase differs from the image's first painting, 0.2 against 0.63, so a stroke
        // reaching outside the moving area would leave a stale pixel. The enclosing block ends
        // this QPainter before the images are compared.
        QPainter canvas(&image);
        for (const QRect& area : ShanshuiPainter::movingArea(kCanvas))
          painter.paint(canvas, kCanvas, dpr, c, 0.63, area);
      }
      EXPECT_EQ(image, expected) << "c " << c << ", device pixel ratio " << dpr;
    }
  }
}

TEST(ShanshuiPainter, AHighDensityPictureMatchesTheNormalOneScaledDown) {
  ShanshuiPainter normal;
  ShanshuiPainter dense;
  const QImage one = frame(normal, 1, 0.3);
  QImage two = frame(dense, 1, 0.3, kCanvas, 2);
  // With the ratio back at 1 this is a plain 2560x1440 image, and the scaling below halves each
  // side.
  two.setDevicePixelRatio(1);
  const QImage down = two.scaled(kCanvas, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The same landscape in the same places (birds and water lines included), only sharper.
  int far = 0;
  for (int y = 0; y < kCanvas.height(); y += 3)
    for (int x = 0; x < kCanvas.width(); x += 3) {
      const QRgb a = one.pixel(x, y);
      const QRgb b = down.pixel(x, y);
      if (std::abs(qGreen(a) - qGreen(b)) > 24) ++far;
    }
  // Every third pixel both ways gives 427 * 240 = 102480 samples; fewer than 40 may differ by more
  // than 24 levels of green.
  EXPECT_LT(far, 40) << far;
}

TEST(ShanshuiPainter, ClarityChangesTheWholePicture) {
  ShanshuiPainter painter;
  const QImage pale = frame(painter, 0, 0.5);
  const QImage clear = frame(painter, 1, 0.5);
  const QImage half = frame(painter, 0.5, 0.5);
  // Sky, ridges and water all change; the half-way frame lies between the two ends.
  for (const QPoint at : {QPoint(640, 20), QPoint(900, 260), QPoint(640, 650)}) {
    EXPECT_NE(pale.pixel(at), clear.pixel(at)) << at.x() << "," << at.y();
    // Sorting the two ends at each point lets the check hold whether a spot darkens or lightens as
    // the clarity rises.
    const int low = std::min(qGreen(pale.pixel(at)), qGreen(clear.pixel(at)));
    const int high = std::max(qGreen(pale.pixel(at)), qGreen(clear.pixel(at)));
    EXPECT_GE(qGreen(half.pixel(at)), low);
    EXPECT_LE(qGreen(half.pixel(at)), high);
  }
  // Nothing of the placeholder fill is left anywhere.
  for (int y = 0; y < kCanvas.height(); y += 7)
    for (int x = 0; x < kCanvas.width(); x += 7)
      ASSERT_NE(clear.pixel(x, y), QColor(Qt::magenta).rgb()) << x << "," << y;
}

// Settled pale or clear, a landscape keeps only the picture it shows; the other one comes back
// the same when the clarity moves again. Pictures handed in are kept.
TEST(ShanshuiPainter, ASettledLandscapeKeepsOnlyThePictureItShows) {
  ShanshuiPainter painter;
  const auto held = [&painter](bool clear) { return painter.hasPicture(kCanvas, 1, clear); };
  const QImage pale = frame(painter, 0, 0.5);
  EXPECT_TRUE(held(false));
  EXPECT_FALSE(held(true));
  const QImage half = frame(painter, 0.5, 0.5);
  EXPECT_TRUE(held(false) && held(true)) << "both while it moves between them";
  const QImage clear = frame(painter, 1, 0.5);
  EXPECT_FALSE(held(false)) << "the pale one goes once it is clear";
  EXPECT_TRUE(held(true));
  EXPECT_EQ(frame(painter, 0.5, 0.5), half);
  EXPECT_EQ(frame(painter, 0, 0.5), pale);
  EXPECT_FALSE(held(true)) << "the clear one goes once it is pale";
  EXPECT_EQ(frame(painter, 1, 0.5), clear);

  // One set of washes serves both pictures, at clarity 0 and at clarity 1.
  const shanshui::StillWashes washes = shanshui::stillWashes(kCanvas, 1);
  ShanshuiPainter adopting;
  adopting.setBuildsPictures(false);
  adopting.adopt(kCanvas, 1, false, shanshui::stillPicture(kCanvas, 1, 0, washes));
  adopting.adopt(kCanvas, 1, true, shanshui::stillPicture(kCanvas, 1, 1, washes));
  // Settling at 1 and then at 0 would make a painter that builds its own pictures drop one each
  // time; this one must still hold both.
  frame(adopting, 1, 0.5);
  frame(adopting, 0, 0.5);
  EXPECT_TRUE(adopting.hasPicture(kCanvas, 1, false));
  EXPECT_TRUE(adopting.hasPicture(kCanvas, 1, true));
}

TEST(ShanshuiPainter, ANewSizeRebuildsThePictures) {
  ShanshuiPainter painter;
  frame(painter, 1, 0);
  // The painter still has its 1280x720 picture here, and the fresh painter below shows what an
  // unaffected result looks like.
  const QImage small = frame(painter, 1, 0, QSize(640, 360));
  ShanshuiPainter fresh;
  EXPECT_EQ(small, frame(fresh, 1, 0, QSize(640, 360)));
}

TEST(ShanshuiScene, PaleBirdsAreOnlyTheNearGroup) {
  EXPECT_EQ(shanshui::birds(kCanvas, 0, 0).size(), 3u);
  // The other four birds are there as soon as the clarity leaves 0, not only once it is high.
  EXPECT_EQ(shanshui::birds(kCanvas, 0.01, 0).size(), 7u);
  EXPECT_EQ(shanshui::birds(kCanvas, 1, 0.5).size(), 7u);
}

TEST(ShanshuiScene, WaterLinesStopAtTheFarMargin) {
  // At 1280 wide the fourth line's four steps end exactly at its far margin: no fifth step.
  const QPainterPath lines = shanshui::waterLines(kCanvas, 0, 0);
  std::vector<double> ends;
  // All lines share one path, and each moveTo starts a new one. A cubic curve stores its second
  // control point and then its end point as data elements, so the last write leaves the x where
  // the line ends.
  for (int i = 0; i < lines.elementCount(); ++i) {
    const auto element = lines.elementAt(i);
    if (element.isMoveTo()) ends.push_back(element.x);
    else if (element.type == QPainterPath::CurveToDataElement) ends.back() = element.x;
  }
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_NEAR(ends[0], 0.86 * 1280, 1e-6);
  EXPECT_NEAR(ends[1], 0.88 * 1280, 1e-6);
  EXPECT_NEAR(ends[2], 0.90 * 1280, 1e-6);
  // 0.78 * 1280 = 998.4; a fifth step would put this end further right.
  EXPECT_NEAR(ends[3], 0.78 * 1280, 1e-6);
}

}  // namespace
}  // namespace ferrowyn::ui
