#include "ui/shared/background/shanshui_wash.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/shared/background/gaussian_blur.h"
#include "ui/shared/background/shanshui_scene.h"

namespace ferrowyn::ui::shanshui {
namespace {

// Ink that is densest along the crest and thins out below it, as a wash of ink does: a ridge
// melts into the mist and water instead of ending on a straight edge. A column's crest is the
// highest top within half the depth on either side, so a steep flank fades with its summit
// instead of standing as a dark wall.
void thinBelowCrest(QImage& coverage, int depth) {
  if (depth <= 0) return;
  const int width = coverage.width();
  const int height = coverage.height();
  const qsizetype stride = coverage.bytesPerLine();
  uchar* bits = coverage.bits();
  std::vector<int> top(static_cast<size_t>(width), height);
  for (int x = 0; x < width; ++x) {
    int y = 0;
    while (y < height && bits[y * stride + x] == 0) ++y;
    top[static_cast<size_t>(x)] = y;
  }
  std::vector<float> falloff(static_cast<size_t>(depth));
  for (int i = 0; i < depth; ++i) {
    const double t = std::clamp((i / double(depth) - 0.1) / 0.9, 0.0, 1.0);
    const double eased = 1 - t * t * (3 - 2 * t);
    falloff[static_cast<size_t>(i)] = static_cast<float>(eased * eased);
  }
  const int reach = depth / 2;
  for (int x = 0; x < width; ++x) {
    int crest = height;
    for (int n = std::max(0, x - reach); n <= std::min(width - 1, x + reach); ++n)
      crest = std::min(crest, top[static_cast<size_t>(n)]);
    for (int y = top[static_cast<size_t>(x)]; y < height; ++y) {
      const int below = y - crest;
      uchar& cover = bits[y * stride + x];
      cover = below < depth ? static_cast<uchar>(cover * falloff[static_cast<size_t>(below)] + 0.5f)
                            : 0;
    }
  }
}

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Bilinear enlargement by `factor`: output pixel x samples the coarse image at
// (x + 0.5) / factor - 0.5, so each coarse pixel stays centred on the block it stands for.
QImage scaledUp(const QImage& coarse, QSize size, int factor) {
  QImage fine(size, QImage::Format_Alpha8);
  const int coarseWidth = coarse.width();
  const int coarseHeight = coarse.height();
  // Where each column samples: the left coarse pixel and the weight of the right one (of 256).
  std::vector<int> left(static_cast<size_t>(size.width()));
  std::vector<int> weight(static_cast<size_t>(size.width()));
  const auto sample = [factor](int at, int limit, int& first, int& share) {
    const double u = std::clamp((at + 0.5) / factor - 0.5, 0.0, double(limit - 1));
    first = std::min(static_cast<int>(u), std::max(limit - 2, 0));
    share = static_cast<int>(std::lround((u - first) * 256));
  };
  for (int x = 0; x < size.width(); ++x)
    sample(x, coarseWidth, left[static_cast<size_t>(x)], weight[static_cast<size_t>(x)]);
  const int next = coarseWidth > 1 ? 1 : 0;
  for (int y = 0; y < size.height(); ++y) {
    int upper = 0;
    int lower = 0;
    sample(y, coarseHeight, upper, lower);
    const uchar* above = coarse.constScanLine(upper);
    const uchar* below = coarse.constScanLine(std::min(upper + 1, coarseHeight - 1));
    uchar* row = fine.scanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      const int at = left[static_cast<size_t>(x)];
      const int share = weight[static_cast<size_t>(x)];
      const int top = above[at] * (256 - share) + above[at + next] * share;
      const int bottom = below[at] * (256 - share) + below[at + next] * share;
      row[x] = static_cast<uchar>((top * (256 - lower) + bottom * lower + 32768) >> 16);
    }
  }
  return fine;
}

}  // namespace

int washReductionFor(double deviceSigma) {
  if (deviceSigma >= 6) return 4;
  if (deviceSigma >= 2.4) return 2;
  return 1;
}

// The rectangle reaches 4 sigma beyond the canvas (the blur treats its outside as empty), so
// edges do not fade where the shape runs on past them.
Wash washOf(const QPainterPath& path, QSize canvas, qreal dpr, double sigma, double strokeWidth,
            double thinningDepth, int reduction) {
  const double deviceSigma = sigma * dpr;
  const int factor = reduction > 0 ? reduction : washReductionFor(deviceSigma);
  const int margin = static_cast<int>(std::ceil(4 * deviceSigma)) + 2;
  QTransform toDevice = QTransform::fromScale(dpr, dpr);
  QRectF bounds = toDevice.map(path).boundingRect();
  const double halfStroke = strokeWidth * dpr / 2 + 1;
  bounds.adjust(-halfStroke, -halfStroke, halfStroke, halfStroke);
  QRect area = bounds.toAlignedRect()
                   .adjusted(-margin, -margin, margin, margin)
                   .intersected(QRect(QPoint(0, 0), canvas).adjusted(-margin, -margin, margin,
                                                                       margin));
  Wash wash;
  if (area.isEmpty()) return wash;
  // Whole coarse pixels: the area starts and ends on multiples of the factor.
  const QPoint corner(floorDiv(area.left(), factor) * factor, floorDiv(area.top(), factor) * factor);
  const QSize coarseSize((area.right() + 1 - corner.x() + factor - 1) / factor,
                         (area.bottom() + 1 - corner.y() + factor - 1) / factor);
  area = QRect(corner, coarseSize * factor);
  wash.origin = area.topLeft();
  QImage coverage(coarseSize, QImage::Format_Alpha8);
  coverage.fill(0);
  {
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(1.0 / factor, 1.0 / factor);
    painter.translate(-area.topLeft());
    painter.scale(dpr, dpr);
    if (strokeWidth > 0) {
      painter.setPen(QPen(Qt::white, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
    }
    painter.drawPath(path);
  }
  thinBelowCrest(coverage, static_cast<int>(std::lround(thinningDepth * dpr / factor)));
  if (factor == 1) {
    gaussianBlur(coverage, deviceSigma);
    wash.coverage = std::move(coverage);
    return wash;
  }
  // Averaging into coarse pixels and the bilinear enlargement widen the blur by a variance of
  // factor^2 / 4 (a box and a tent): the coarse blur leaves that share out.
  const double rest = std::sqrt(std::max(deviceSigma * deviceSigma - factor * factor / 4.0, 0.0));
  gaussianBlur(coverage, rest / factor);
  wash.coverage = scaledUp(coverage, area.size(), factor);
  return wash;
}

// The band's profile is blurred as one column and then spread over the rows, which costs far
// less than blurring the whole band at its large sigma.
Wash mistWash(QSizeF size, QSize canvas, qreal dpr, double sigma) {
  const QRectF band = mistBand(size);
  const double top = band.top() * dpr;
  const double bottom = band.bottom() * dpr;
  const int margin = static_cast<int>(std::ceil(4 * sigma * dpr)) + 2;
  const int first = std::max(static_cast<int>(std::floor(top)) - margin, -margin);
  const int last = std::min(static_cast<int>(std::ceil(bottom)) + margin, canvas.height() + margin);
  QImage profile(1, last - first, QImage::Format_Alpha8);
  for (int y = first; y < last; ++y) {
    // The share of the pixel row inside the band, so its edges are antialiased.
    const double inside = std::clamp(std::min(bottom, y + 1.0) - std::max(top, double(y)), 0.0, 1.0);
    profile.scanLine(y - first)[0] = static_cast<uchar>(std::lround(inside * 255));
  }
  gaussianBlur(profile, sigma * dpr);
  Wash wash;
  wash.origin = QPoint(0, first);
  wash.coverage = QImage(canvas.width(), profile.height(), QImage::Format_Alpha8);
  for (int y = 0; y < profile.height(); ++y)
    std::memset(wash.coverage.scanLine(y), profile.constScanLine(y)[0], static_cast<size_t>(canvas.width()));
  return wash;
}

}  // namespace ferrowyn::ui::shanshui
