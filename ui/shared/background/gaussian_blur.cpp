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
// (sum + size / 2) / size without a division per pixel: sum * reciprocal, in 16-bit fixed point.
struct MeanOf {
  explicit MeanOf(int size) : reciprocal(static_cast<uint32_t>(std::lround(65536.0 / size))) {}
  uchar operator()(int sum) const {
    return static_cast<uchar>(std::min<uint32_t>((static_cast<uint32_t>(sum) * reciprocal + 32768) >> 16, 255));
  }
  uint32_t reciprocal;
};

void boxRows(uchar* bits, int width, int height, qsizetype stride, int r,
             std::vector<uchar>& line) {
  const MeanOf mean(2 * r + 1);
  line.resize(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    uchar* row = bits + y * stride;
    std::copy(row, row + width, line.begin());
    int sum = 0;
    for (int x = 0; x < std::min(r, width); ++x) sum += line[x];
    for (int x = 0; x < width; ++x) {
      if (x + r < width) sum += line[x + r];
      if (x - r - 1 >= 0) sum -= line[x - r - 1];
      row[x] = mean(sum);
    }
  }
}

// One box pass along columns, row by row with a running sum per column (cache friendly).
void boxColumns(uchar* bits, int width, int height, qsizetype stride, int r,
                std::vector<uchar>& copy, std::vector<int>& sums) {
  const MeanOf mean(2 * r + 1);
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
    for (int x = 0; x < width; ++x) row[x] = mean(sums[x]);
  }
}

// Exact separable Gaussian for small sigmas (radius at most 6 pixels). Both passes walk the
// rows in memory order.
void kernelBlur(uchar* bits, int width, int height, qsizetype stride, double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<double> raw(static_cast<size_t>(2 * radius + 1));
  double total = 0;
  for (int i = -radius; i <= radius; ++i) {
    raw[static_cast<size_t>(i + radius)] = std::exp(-(i * i) / (2.0 * sigma * sigma));
    total += raw[static_cast<size_t>(i + radius)];
  }
  constexpr int kShift = 14;
  std::vector<int> weights(raw.size());
  for (size_t i = 0; i < raw.size(); ++i)
    weights[i] = static_cast<int>(std::lround(raw[i] / total * (1 << kShift)));
  const auto store = [](int acc) {
    return static_cast<uchar>(std::clamp((acc + (1 << (kShift - 1))) >> kShift, 0, 255));
  };

  // Along the rows, through a line padded with zeros.
  std::vector<uchar> padded(static_cast<size_t>(width + 2 * radius), 0);
  for (int y = 0; y < height; ++y) {
    uchar* row = bits + y * stride;
    std::copy(row, row + width, padded.begin() + radius);
    for (int x = 0; x < width; ++x) {
      const uchar* window = padded.data() + x;
      int acc = 0;
      for (size_t k = 0; k < weights.size(); ++k) acc += weights[k] * window[k];
      row[x] = store(acc);
    }
  }
  // Along the columns: each output row sums the rows around it.
  std::vector<uchar> copy(bits, bits + height * stride);
  std::vector<int> acc(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    for (int k = -radius; k <= radius; ++k) {
      if (y + k < 0 || y + k >= height) continue;
      const uchar* src = copy.data() + (y + k) * stride;
      const int weight = weights[static_cast<size_t>(k + radius)];
      for (int x = 0; x < width; ++x) acc[static_cast<size_t>(x)] += weight * src[x];
    }
    uchar* row = bits + y * stride;
    for (int x = 0; x < width; ++x) row[x] = store(acc[static_cast<size_t>(x)]);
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
