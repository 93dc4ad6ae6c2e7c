#include "ui/features/vpn/presentation/widgets/what_lies_beneath.h"

#include <gtest/gtest.h>

#include <QTransform>
#include <cmath>
#include <iterator>
#include <string>

namespace ferrowyn::ui {
namespace {

// A window's picture whose every pixel tells where it is and which `layer` painted it, so a pixel
// laid from another place or another time shows.
QImage windowPicture(QSize logical, qreal ratio) {
  QImage window((QSizeF(logical) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  window.setDevicePixelRatio(ratio);
  window.fill(0);
  return window;
}

QRgb pixelOf(int layer, QPoint at) {
  return qRgb(layer * 40, at.x() & 0xFF, (at.y() & 0xFF) ^ ((at.x() >> 8) << 6));
}

void paintLayer(QImage& window, const QRegion& clip, int layer) {
  for (const QRect& rect : clip) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(window.scanLine(y));
      for (int x = rect.left(); x <= rect.right(); ++x) line[x] = pixelOf(layer, QPoint(x, y));
    }
  }
}

// The device pixels a paint of `region` (the widget's logical coordinates) touches, as the
// window's painter clips it.
QRegion deviceClip(const QRegion& region, QPoint origin, qreal ratio) {
  return region.translated(origin) * QTransform::fromScale(ratio, ratio);
}

// The first pixel of `clip` where the window does not show `expected`, or "".
std::string firstDifference(const QImage& window, const QImage& expected, const QRegion& clip) {
  for (const QRect& rect : clip) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      const auto* shown = reinterpret_cast<const QRgb*>(window.constScanLine(y));
      const auto* wanted = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
      for (int x = rect.left(); x <= rect.right(); ++x) {
        if (shown[x] != wanted[x]) return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return "";
}

struct Partial {
  const char* name;
  QRect (*of)(int side);
};

// Part of the orb repainted (a snack bar, a dialog or a page over it) reaching each edge.
const Partial kPartials[] = {
    {"the whole orb", [](int side) { return QRect(0, 0, side, side); }},
    {"all but the top rows", [](int side) { return QRect(0, 2, side, side - 2); }},
    {"the bottom band", [](int side) { return QRect(-12, side - 37, side + 30, 60); }},
    {"the top band", [](int side) { return QRect(5, -9, side - 3, 23); }},
    {"the left strip", [](int side) { return QRect(-3, 11, 17, side - 20); }},
    {"the right strip", [](int side) { return QRect(side - 21, 7, 40, side); }},
    {"the bottom right corner", [](int side) { return QRect(side - 33, side - 29, 33, 29); }},
    {"a patch inside", [](int side) { return QRect(side / 3, side / 2, 71, 29); }},
};

// The orb learns what lies beneath it, is repainted in part while the window paints beneath
// there again, then in part while the window paints nothing beneath: each time every pixel it
// touches is what lies beneath at that very place, and nothing is read or written outside its
// pictures (the asan preset runs this).
TEST(WhatLiesBeneath, LaysWhatLiesBeneathAtEveryRatioSizeAndPlace) {
  const qreal ratios[] = {1, 1.25, 1.5, 1.75, 2};
  const int sides[] = {229, 240};
  const QPoint origins[] = {{30, 22}, {31, 23}, {0, 0}, {17, 5}, {60, 59}};
  for (const qreal ratio : ratios) {
    for (const int side : sides) {
      for (const QPoint origin : origins) {
        QImage painted = windowPicture(QSize(origin.x() + side + 9, origin.y() + side + 9), ratio);
        paintLayer(painted, QRect(QPoint(0, 0), painted.size()), 1);
        for (size_t i = 0; i < std::size(kPartials); ++i) {
          const Partial& repainted = kPartials[i];
          const Partial& exposed = kPartials[(i + 3) % std::size(kPartials)];
          const std::string what = "ratio " + std::to_string(ratio) + ", side " +
                                   std::to_string(side) + " at (" + std::to_string(origin.x()) +
                                   ", " + std::to_string(origin.y()) + "), " + exposed.name +
                                   " exposed, then " + repainted.name;
          const QSize size(side, side);
          const QRegion orb(QRect(QPoint(0, 0), size));
          const QRegion whole = deviceClip(orb, origin, ratio);
          // The first paint: the window paints beneath, the orb over it.
          QImage window = painted.copy();
          QImage expected = painted.copy();
          WhatLiesBeneath beneath;
          ASSERT_TRUE(beneath.look(window, origin, size, whole, true)) << what;
          paintLayer(window, whole, 2);
          beneath.remember(window, whole);
          ASSERT_TRUE(beneath.knowsAll()) << what;

          // Exposed: the window paints something new beneath part of it, and the orb over.
          const QRegion exposure = deviceClip(orb & exposed.of(side), origin, ratio);
          paintLayer(window, exposure, 3);
          paintLayer(expected, exposure, 3);
          ASSERT_TRUE(beneath.look(window, origin, size, exposure, false)) << what;
          beneath.lay(window, exposure);
          ASSERT_EQ(firstDifference(window, expected, exposure), "") << what;
          paintLayer(window, exposure, 4);
          beneath.remember(window, exposure);

          // A frame of its own: nothing painted beneath, it lays what it knows.
          const QRegion frame = deviceClip(orb & repainted.of(side), origin, ratio);
          ASSERT_TRUE(beneath.look(window, origin, size, frame, false)) << what;
          beneath.lay(window, frame);
          ASSERT_EQ(firstDifference(window, expected, frame), "") << what;
          ASSERT_TRUE(beneath.knowsAll()) << what;
        }
      }
    }
  }
}

// Told of pixels outside its place (a clip the window rounded wider), it keeps to its pictures.
TEST(WhatLiesBeneath, KeepsToItsPlaceWhateverTheClip) {
  for (const qreal ratio : {1.0, 1.25, 1.5, 1.75}) {
    const QPoint origin(31, 23);
    const QSize size(229, 229);
    QImage window = windowPicture(QSize(320, 320), ratio);
    paintLayer(window, QRect(QPoint(0, 0), window.size()), 1);
    const QImage before = window.copy();
    const QRegion wide(QRect(QPoint(0, 0), window.size()));
    WhatLiesBeneath beneath;
    ASSERT_TRUE(beneath.look(window, origin, size, wide, true));
    beneath.remember(window, wide);
    EXPECT_TRUE(beneath.knowsAll());
    paintLayer(window, wide, 2);
    beneath.lay(window, wide);
    const QRegion place = deviceClip(QRect(QPoint(0, 0), size), origin, ratio);
    EXPECT_EQ(firstDifference(window, before, place), "") << ratio;
    EXPECT_EQ(window.pixel(0, 0), pixelOf(2, QPoint(0, 0))) << "laid outside its place";
  }
}

TEST(WhatLiesBeneath, ANewPlaceSizeOrWindowForgetsWhatItKnew) {
  const QSize size(240, 240);
  const QRegion orb(QRect(QPoint(0, 0), size));
  QImage window = windowPicture(QSize(320, 320), 1.5);
  paintLayer(window, QRect(QPoint(0, 0), window.size()), 1);
  const auto learnt = [&](WhatLiesBeneath& beneath) {
    EXPECT_TRUE(beneath.look(window, QPoint(30, 22), size, deviceClip(orb, {30, 22}, 1.5), true));
    EXPECT_TRUE(beneath.knowsAll());
  };
  WhatLiesBeneath moved;
  learnt(moved);
  EXPECT_FALSE(moved.look(window, QPoint(30, 23), size, deviceClip(orb, {30, 23}, 1.5), false));
  EXPECT_FALSE(moved.knowsAll());
  WhatLiesBeneath resized;
  learnt(resized);
  EXPECT_FALSE(resized.look(window, QPoint(30, 22), QSize(229, 229),
                            deviceClip(QRect(0, 0, 229, 229), {30, 22}, 1.5), false));
  WhatLiesBeneath otherWindow;
  learnt(otherWindow);
  QImage larger = windowPicture(QSize(400, 320), 1.5);
  EXPECT_FALSE(
      otherWindow.look(larger, QPoint(30, 22), size, deviceClip(orb, {30, 22}, 1.5), false));
  // Beyond the window's edge nothing can be known.
  WhatLiesBeneath outside;
  EXPECT_FALSE(outside.look(window, QPoint(200, 22), size, deviceClip(orb, {200, 22}, 1.5), true));
  EXPECT_FALSE(outside.knowsAll());
}

}  // namespace
}  // namespace ferrowyn::ui
