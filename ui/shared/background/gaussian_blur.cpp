#include "ui/shared/background/gaussian_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ferrowyn::ui {
namespace {

// Below this sigma a box is too coarse (its smallest step is 3 pixels wide): use the kernel.
constexpr double kBoxPassMinSigma = 2.0;

// Radii of three boxes whose combined variance is closest to sigma^2.
std::array<int, 3> boxRadii(double sigma) {
  constexpr int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) /
                   (-4.0 * lower - 4.0);
  const int lowerCount = static_cast<int>(std::lround(m));
  std::array<int, 3> radii{};
  for (int i = 0; i < n; ++i) radii[i] = ((i < lowerCount ? lower : upper) - 1) / 2;
  return radii;
}

// One box pass along rows: every pixel becomes the mean of the 2r+1 pixels around it.
void boxRows(uchar* bits, int width, int height, qsizetype stride, int r,
             std::vector<uchar>& line) {
  const int size = 2 * r + 1;
  line.resize(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    uchar* row = bits + y * stride;
    std::copy(row, row + width, line.begin());
    int sum = 0;
    for (int x = 0; x < std::min(r, width); ++x) sum += line[x];
    for (int x = 0; x < width; ++x) {
      if (x + r < width) sum += line[x + r];
      if (x - r - 1 >= 0) sum -= line[x - r - 1];
      row[x] = static_cast<uchar>((sum + size / 2) / size);
    }
  }
}

// One box pass along columns, row by row with a running sum per column (cache friendly).
void boxColumns(uchar* bits, int width, int height, qsizetype stride, int r,
                std::vector<uchar>& copy, std::vector<int>& sums) {
  const int size = 2 * r + 1;
  copy.assign(bits, bits + height * stride);
  sums.assign(static_cast<size_t>(width), 0);
  for (int y = 0; y < std::min(r, height); ++y) {
    const uchar* src = copy.data() + y * stride;
    for (int x = 0; x < width; ++x) sums[x] += src[x];
  }
  for (int y = 0; y < height; ++y) {
    if (y + r < height) {
      const uchar* add = copy.data() + (y + r) * stride;
      for (int x = 0; x < width; ++x) sums[x] += add[x];
    }
    if (y - r - 1 >= 0) {
      const uchar* sub = copy.data() + (y - r - 1) * stride;
      for (int x = 0; x < width; ++x) sums[x] -= sub[x];
    }
    uchar* row = bits + y * stride;
    for (int x = 0; x < width; ++x) row[x] = static_cast<uchar>((sums[x] + size / 2) / size);
  }
}

// Exact separable Gaussian for small sigmas (radius at most 6 pixels).
void kernelBlur(uchar* bits, int width, int height, qsizetype stride, double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<int> weights(static_cast<size_t>(2 * radius + 1));
  double total = 0;
  std::vector<double> raw(weights.size());
  for (int i = -radius; i <= radius; ++i) {
    raw[i + radius] = std::exp(-(i * i) / (2.0 * sigma * sigma));
    total += raw[i + radius];
  }
  constexpr int kOne = 1 << 14;
  for (size_t i = 0; i < raw.size(); ++i)
    weights[i] = static_cast<int>(std::lround(raw[i] / total * kOne));

  const auto sample = [&](const uchar* data, int count, int step, int at) -> int {
    int acc = 0;
    for (int k = -radius; k <= radius; ++k) {
      const int i = at + k;
      if (i >= 0 && i < count) acc += weights[k + radius] * data[i * step];
    }
    return std::clamp((acc + kOne / 2) >> 14, 0, 255);
  };

  std::vector<uchar> line(static_cast<size_t>(std::max(width, height)));
  for (int y = 0; y < height; ++y) {
    uchar* row = bits + y * stride;
    std::copy(row, row + width, line.begin());
    for (int x = 0; x < width; ++x) row[x] = static_cast<uchar>(sample(line.data(), width, 1, x));
  }
  std::vector<uchar> copy(bits, bits + height * stride);
  for (int y = 0; y < height; ++y) {
    uchar* row = bits + y * stride;
    for (int x = 0; x < width; ++x)
      row[x] = static_cast<uchar>(
          sample(copy.data() + x, height, static_cast<int>(stride), y));
  }
}

}  // namespace

void gaussianBlur(QImage& coverage, double sigma) {
  if (coverage.isNull() || !(sigma > 0.05)) return;
  Q_ASSERT(coverage.format() == QImage::Format_Alpha8 ||
           coverage.format() == QImage::Format_Grayscale8);
  const int width = coverage.width();
  const int height = coverage.height();
  const qsizetype stride = coverage.bytesPerLine();
  uchar* bits = coverage.bits();
  if (sigma < kBoxPassMinSigma) {
    kernelBlur(bits, width, height, stride, sigma);
    return;
  }
  std::vector<uchar> line;
  std::vector<uchar> copy;
  std::vector<int> sums;
  for (const int r : boxRadii(sigma)) {
    if (r <= 0) continue;
    boxRows(bits, width, height, stride, r, line);
    boxColumns(bits, width, height, stride, r, copy, sums);
  }
}

}  // namespace ferrowyn::ui
