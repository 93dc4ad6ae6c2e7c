#include "ui/shared/background/gaussian_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ferrowyn::ui {
namespace {

struct Spread {
  double mass = 0;
  double variance = 0;  // along x, around the centre column
};

// A one-pixel-wide vertical line in the middle, so the mass of a row is comfortably above the
// rounding of 8-bit values.
QImage lineImage(int width, int height) {
  QImage image(width, height, QImage::Format_Alpha8);
  image.fill(0);
  for (int y = 0; y < height; ++y) image.scanLine(y)[width / 2] = 255;
  return image;
}

Spread rowSpread(const QImage& image, int y) {
  Spread spread;
  const uchar* row = image.constScanLine(y);
  const int centre = image.width() / 2;
  for (int x = 0; x < image.width(); ++x) {
    spread.mass += row[x];
    spread.variance += row[x] * double(x - centre) * double(x - centre);
  }
  spread.variance /= spread.mass;
  return spread;
}

class GaussianBlurSigma : public ::testing::TestWithParam<double> {};

TEST_P(GaussianBlurSigma, SpreadsALineByTheSigmaAndKeepsItsMass) {
  const double sigma = GetParam();
  const int width = static_cast<int>(8 * sigma) * 2 + 41;
  QImage image = lineImage(width, width);
  gaussianBlur(image, sigma);
  // A row in the middle, far from the top and bottom edges.
  const Spread spread = rowSpread(image, width / 2);
  EXPECT_NEAR(spread.mass, 255.0, 255.0 * 0.08) << "sigma " << sigma;
  EXPECT_NEAR(std::sqrt(spread.variance), sigma, std::max(0.25, sigma * 0.1)) << "sigma " << sigma;
  // Symmetric about the line.
  const uchar* row = image.constScanLine(width / 2);
  for (int d = 1; d < width / 2; ++d) EXPECT_EQ(row[width / 2 - d], row[width / 2 + d]) << d;
}

// Kernel sizes (below 2) and three box passes (2 and above), up to the mist's 22.
INSTANTIATE_TEST_SUITE_P(Sigmas, GaussianBlurSigma, ::testing::Values(0.6, 1.4, 1.8, 2.5, 6.0, 7.0, 22.0));

TEST(GaussianBlur, AVerticalLineBlursAlongTheRowsOnly) {
  QImage image = lineImage(101, 60);
  gaussianBlur(image, 4);
  // Away from the top and bottom, every row looks the same: the column pass changed nothing.
  for (int y = 20; y < 40; ++y)
    EXPECT_EQ(std::memcmp(image.constScanLine(y), image.constScanLine(30), 101), 0) << y;
}

TEST(GaussianBlur, ANegligibleSigmaLeavesTheImageAsItIs) {
  const QImage original = lineImage(31, 31);
  QImage image = original;
  gaussianBlur(image, 0);
  EXPECT_EQ(image, original);
}

TEST(GaussianBlur, AFullImageStaysFullAwayFromItsEdges) {
  QImage image(200, 200, QImage::Format_Alpha8);
  image.fill(255);
  gaussianBlur(image, 7);
  EXPECT_EQ(image.constScanLine(100)[100], 255);
  // Outside counts as empty: from the border inwards the row rises to full.
  const uchar* row = image.constScanLine(100);
  EXPECT_LT(row[0], 160);
  for (int x = 1; x < 100; ++x) EXPECT_GE(row[x], row[x - 1]) << x;
}

}  // namespace
}  // namespace ferrowyn::ui
