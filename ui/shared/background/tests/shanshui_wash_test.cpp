#include "ui/shared/background/shanshui_wash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "ui/shared/background/shanshui_scene.h"

namespace ferrowyn::ui::shanshui {
namespace {

int coverAt(const Wash& wash, int x, int y) {
  const QPoint at = QPoint(x, y) - wash.origin;
  if (!QRect(QPoint(0, 0), wash.coverage.size()).contains(at)) return 0;
  return wash.coverage.constScanLine(at.y())[at.x()];
}

struct Shape {
  const char* name;
  QPainterPath path;
  double sigma;
  double thinning;
};

// A wash drawn coarse and enlarged lies where the full-resolution one lies and looks the same:
// no pixel far off, no shift, the same amount of ink. Odd canvas sizes and shapes starting off
// the coarse grid catch an enlargement that is out by a pixel.
TEST(ShanshuiWash, ACoarseWashMatchesTheFullResolutionOne) {
  for (const QSize size : {QSize(1280, 720), QSize(1001, 563)}) {
    const QSizeF logical(size);
    const Shape shapes[] = {
        {"far ridge", ridgePath(farRidgePoints(), logical, kRidgeBase), 7, 0.16 * size.height()},
        {"reflection", shoreReflection(logical), 6, 0},
        {"near ridge", ridgePath(nearRidgePoints(), logical, kRidgeBase), 2.5, 0.2 * size.height()},
        {"stroke", ridgePath(nearRidgePoints(), logical).translated(0.37, 0.61), 8, 0},
    };
    for (const Shape& shape : shapes) {
      {
        const double stroke = shape.name == std::string_view("stroke") ? 3 : 0;
        const int factor = washReductionFor(shape.sigma);
        ASSERT_GT(factor, 1) << shape.name;
        const Wash fine = washOf(shape.path, size, 1, shape.sigma, stroke, shape.thinning, 1);
        const Wash coarse = washOf(shape.path, size, 1, shape.sigma, stroke, shape.thinning);
        ASSERT_FALSE(coarse.coverage.isNull()) << shape.name;
        int worst = 0;
        double fineInk = 0;
        double coarseInk = 0;
        for (int y = 0; y < size.height(); ++y)
          for (int x = 0; x < size.width(); ++x) {
            const int a = coverAt(fine, x, y);
            const int b = coverAt(coarse, x, y);
            worst = std::max(worst, std::abs(a - b));
            fineInk += a;
            coarseInk += b;
          }
        const auto where = ::testing::Message() << shape.name << " at " << size.width() << "x"
                                                << size.height() << ", factor " << factor;
        EXPECT_GT(fineInk, 1000) << where;
        // In coverage: laid at the ridges' opacities this is about one level of colour.
        EXPECT_LE(worst, 16) << where;
        EXPECT_NEAR(coarseInk / fineInk, 1.0, 0.03) << where;
      }
    }
  }
}

TEST(ShanshuiWash, OnlySoftWashesAreDrawnCoarse) {
  EXPECT_EQ(washReductionFor(0), 1);
  EXPECT_EQ(washReductionFor(2.3), 1);
  EXPECT_EQ(washReductionFor(2.5), 2);
  EXPECT_EQ(washReductionFor(7), 4);
  EXPECT_EQ(washReductionFor(44), 4);
}

}  // namespace
}  // namespace ferrowyn::ui::shanshui
