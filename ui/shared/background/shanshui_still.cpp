/*
 * Composes the landscape back to front into one RGB32 image, from the sky down to the shore, trees
 * and reflection. QPainter fills the sky and water gradients, while lay() blends the blurred
 * shapes from their coverage masks. stillWashes() has to run first with the same size and dpr,
 * since its masks are in device pixels of that canvas.
 */
#include "ui/shared/background/shanshui_still.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/shared/background/shanshui_scene.h"

namespace ferrowyn::ui::shanshui {
namespace {

// Lays the colour over the canvas (an opaque RGB32 picture) where the wash covers it.
void lay(QImage& canvas, const Wash& wash, const QColor& color, double opacity) {
  if (wash.coverage.isNull()) return;
  // The blur margin can put a wash's origin left of or above the canvas, so only the overlap is
  // visited.
  const QRect target = QRect(wash.origin, wash.coverage.size()).intersected(canvas.rect());
  // Full opacity is 256, so that 255 * 256 >> 8 stays 255 and full coverage replaces the pixel. At
  // 0.72 the strength is 184, and full coverage gives a = 183.
  const int strength = std::clamp(static_cast<int>(std::lround(opacity * 256)), 0, 256);
  const int red = color.red();
  const int green = color.green();
  const int blue = color.blue();
  for (int y = target.top(); y <= target.bottom(); ++y) {
    // Shifted by the origin so that canvas x indexes it directly.
    const uchar* cover = wash.coverage.constScanLine(y - wash.origin.y()) - wash.origin.x();
    auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
    for (int x = target.left(); x <= target.right(); ++x) {
      const int a = (cover[x] * strength) >> 8;
      if (a == 0) continue;
      const QRgb under = row[x];
      const int r = qRed(under) + (((red - qRed(under)) * a) / 255);
      const int g = qGreen(under) + (((green - qGreen(under)) * a) / 255);
      const int b = qBlue(under) + (((blue - qBlue(under)) * a) / 255);
      row[x] = qRgb(r, g, b);
    }
  }
}

}  // namespace

StillWashes stillWashes(QSize size, qreal dpr) {
  const QSize canvas = (QSizeF(size) * dpr).toSize();
  const QSizeF logical(size);
  return {mistWash(logical, canvas, dpr, 22), washOf(trees(logical), canvas, dpr, 0.6),
          washOf(shoreReflection(logical), canvas, dpr, 6)};
}

QLinearGradient skyGradient(double h, double c) {
  const auto sky = skyColors(c);
  QLinearGradient gradient(0, 0, 0, h);
  gradient.setColorAt(0, sky[0]);
  gradient.setColorAt(0.5, sky[1]);
  gradient.setColorAt(1, sky[2]);
  return gradient;
}

QImage stillPicture(QSize size, qreal dpr, double c, const StillWashes& washes) {
  const QSize canvas = (QSizeF(size) * dpr).toSize();
  const QSizeF logical(size);
  const double h = logical.height();
  QImage picture(canvas, QImage::Format_RGB32);
  {
    QPainter painter(&picture);
    painter.scale(dpr, dpr);
    painter.fillRect(QRectF(QPointF(0, 0), logical), skyGradient(h, c));
  }

  lay(picture,
      washOf(ridgePath(farRidgePoints(), logical, kRidgeBase), canvas, dpr, mix(7, 1.8, c), 0,
             0.16 * h),
      farRidgeColor(c), mix(0.34, 0.6, c));
  lay(picture,
      washOf(ridgePath(nearRidgePoints(), logical, kRidgeBase), canvas, dpr, mix(2.5, 0.5, c), 0,
             0.2 * h),
      nearRidgeColor(c), mix(0.5, 0.82, c));
  // Without a base the ridge stays an open line, and the positive width strokes it instead of
  // filling it.
  lay(picture,
      washOf(ridgePath(nearRidgePoints(), logical), canvas, dpr, mix(0.6, 0, c), mix(1.1, 1.7, c)),
      inkColor(), mix(0.34, 0.8, c));
  if (c > 0.001) {
    lay(picture, washOf(ridgeTexture(logical), canvas, dpr, 0, 1), inkColor(), 0.22 * c);
  }
  lay(picture, washes.mist, mistColor(), mix(0.62, 0.16, c));
  {
    QPainter painter(&picture);
    painter.scale(dpr, dpr);
    const QColor bottom = skyColors(c)[2];
    // Below 0.72 h the gradient keeps its last, opaque colour and hides what was laid there; at
    // the ridges' base, 0.58 h, it is about 46% opaque.
    QLinearGradient water(0, 0.46 * h, 0, 0.72 * h);
    QColor clear = bottom;
    clear.setAlpha(0);
    water.setColorAt(0, clear);
    water.setColorAt(1, bottom);
    painter.fillRect(QRectF(0, 0.46 * h, logical.width(), 0.54 * h), water);
  }
  lay(picture,
      washOf(ridgePath(shorePoints(), logical, kShoreBase), canvas, dpr, mix(1.4, 0.6, c), 0,
             0.13 * h),
      inkColor(), mix(0.46, 0.74, c));
  lay(picture, washes.trees, inkColor(), 0.72);
  lay(picture, washes.reflection, inkColor(), mix(0.1, 0.18, c));
  // Set last: a painter on an image with a ratio already scales by it, and the painters above
  // scale by dpr themselves.
  picture.setDevicePixelRatio(dpr);
  return picture;
}

}  // namespace ferrowyn::ui::shanshui
