#include "ui/shared/background/shanshui_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/shared/background/shanshui_scene.h"
#include "ui/shared/background/shanshui_wash.h"

namespace ferrowyn::ui {
namespace {

using namespace shanshui;

// Lays the colour over the canvas (an opaque RGB32 picture) where the wash covers it.
void lay(QImage& canvas, const Wash& wash, const QColor& color, double opacity) {
  if (wash.coverage.isNull()) return;
  const QRect target =
      QRect(wash.origin, wash.coverage.size()).intersected(canvas.rect());
  const int strength = std::clamp(static_cast<int>(std::lround(opacity * 256)), 0, 256);
  const int red = color.red();
  const int green = color.green();
  const int blue = color.blue();
  for (int y = target.top(); y <= target.bottom(); ++y) {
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

// The washes that do not depend on the clarity, shared by both pictures.
struct ShanshuiPainter::Washes {
  Wash mist;
  Wash trees;
  Wash reflection;
};

namespace {

QImage stillLayers(QSize size, qreal dpr, double c, const Wash& mist, const Wash& treeWash,
                   const Wash& reflection) {
  const QSize canvas = (QSizeF(size) * dpr).toSize();
  const QSizeF logical(size);
  const double h = logical.height();
  QImage picture(canvas, QImage::Format_RGB32);
  const auto sky = skyColors(c);
  {
    QPainter painter(&picture);
    painter.scale(dpr, dpr);
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, sky[0]);
    gradient.setColorAt(0.5, sky[1]);
    gradient.setColorAt(1, sky[2]);
    painter.fillRect(QRectF(QPointF(0, 0), logical), gradient);
  }

  lay(picture,
      washOf(ridgePath(farRidgePoints(), logical, kRidgeBase), canvas, dpr, mix(7, 1.8, c), 0,
             0.16 * h),
      farRidgeColor(c), mix(0.34, 0.6, c));
  lay(picture,
      washOf(ridgePath(nearRidgePoints(), logical, kRidgeBase), canvas, dpr, mix(2.5, 0.5, c), 0,
             0.2 * h),
      nearRidgeColor(c), mix(0.5, 0.82, c));
  lay(picture,
      washOf(ridgePath(nearRidgePoints(), logical), canvas, dpr, mix(0.6, 0, c), mix(1.1, 1.7, c)),
      inkColor(), mix(0.34, 0.8, c));
  if (c > 0.001) {
    lay(picture, washOf(ridgeTexture(logical), canvas, dpr, 0, 1), inkColor(), 0.22 * c);
  }
  lay(picture, mist, mistColor(), mix(0.62, 0.16, c));
  {
    QPainter painter(&picture);
    painter.scale(dpr, dpr);
    QLinearGradient water(0, 0.46 * h, 0, 0.72 * h);
    QColor clear = sky[2];
    clear.setAlpha(0);
    water.setColorAt(0, clear);
    water.setColorAt(1, sky[2]);
    painter.fillRect(QRectF(0, 0.46 * h, logical.width(), 0.54 * h), water);
  }
  lay(picture,
      washOf(ridgePath(shorePoints(), logical, kShoreBase), canvas, dpr, mix(1.4, 0.6, c), 0,
             0.13 * h),
      inkColor(), mix(0.46, 0.74, c));
  lay(picture, treeWash, inkColor(), 0.72);
  lay(picture, reflection, inkColor(), mix(0.1, 0.18, c));
  picture.setDevicePixelRatio(dpr);
  return picture;
}

}  // namespace

ShanshuiPainter::ShanshuiPainter() = default;
ShanshuiPainter::~ShanshuiPainter() = default;

void ShanshuiPainter::prepare(QSize size, qreal devicePixelRatio) {
  _useSize(size, devicePixelRatio);
  if (!_washes) return;
  _picture(false);
  _picture(true);
}

const QImage& ShanshuiPainter::_picture(bool clear) {
  QImage& picture = clear ? _clear : _still;
  if (picture.isNull() && _washes) {
    picture = stillLayers(_size, _devicePixelRatio, clear ? 1 : 0, _washes->mist, _washes->trees,
                          _washes->reflection);
  }
  return picture;
}

void ShanshuiPainter::_useSize(QSize size, qreal devicePixelRatio) {
  if (size == _size && devicePixelRatio == _devicePixelRatio) return;
  _size = size;
  _devicePixelRatio = devicePixelRatio;
  _still = _clear = QImage();
  _washes.reset();
  _birds.clear();
  if (size.isEmpty()) return;
  const QSize canvas = (QSizeF(size) * devicePixelRatio).toSize();
  const QSizeF logical(size);
  _washes = std::make_unique<Washes>();
  _washes->mist = mistWash(logical, canvas, devicePixelRatio, 22);
  _washes->trees = washOf(trees(logical), canvas, devicePixelRatio, 0.6);
  _washes->reflection = washOf(shoreReflection(logical), canvas, devicePixelRatio, 6);

  for (int i = 0; i < kWaterLineCount; ++i) {
    // Each line is one brush stroke: it comes in and goes out thin instead of being ruled.
    // Only its start moves, so it is drawn once, anchored at its start's whole pixel.
    const QPointF start = waterLineStart(i, logical, 0, 0);
    const QPointF anchor(std::floor(start.x()), start.y());
    const QPainterPath line = waterLine(i, logical, anchor);
    const QRect bounds = (QTransform::fromScale(devicePixelRatio, devicePixelRatio)
                              .map(line)
                              .boundingRect()
                              .adjusted(-2, -2, 2, 2))
                             .toAlignedRect();
    Sprite& sprite = _waterLines[static_cast<size_t>(i)];
    sprite.image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    sprite.image.fill(Qt::transparent);
    sprite.offset = bounds.topLeft() - (QPointF(anchor) * devicePixelRatio).toPoint();
    QPainter painter(&sprite.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-bounds.topLeft());
    painter.scale(devicePixelRatio, devicePixelRatio);
    const QRectF span = line.boundingRect();
    QColor ink = waterLineColor();
    QColor faded = ink;
    faded.setAlpha(0);
    QLinearGradient taper(span.left(), 0, span.right(), 0);
    taper.setColorAt(0, faded);
    taper.setColorAt(0.18, ink);
    taper.setColorAt(0.7, ink);
    taper.setColorAt(1, faded);
    painter.setPen(QPen(QBrush(taper), 1));
    painter.drawPath(line);
    painter.end();
    sprite.image.setDevicePixelRatio(devicePixelRatio);
  }
}

namespace {
// The wing heights a bird's pictures are made for: 0.7 ± 0.28 in 16 steps each way.
constexpr int kLiftSteps = 16;
int liftStep(double lift) {
  return std::clamp(static_cast<int>(std::lround((lift - 0.7) / 0.28 * kLiftSteps)), -kLiftSteps,
                    kLiftSteps);
}
double liftOf(int step) { return 0.7 + 0.28 * step / kLiftSteps; }
}  // namespace

const ShanshuiPainter::Sprite& ShanshuiPainter::_birdSprite(int bird, double halfSpan,
                                                           int liftIndex, int halfX, int halfY) {
  const int key = ((bird * (2 * kLiftSteps + 1) + liftIndex + kLiftSteps) * 2 + halfX) * 2 + halfY;
  auto found = _birds.find(key);
  if (found != _birds.end()) return found->second;
  const double dpr = _devicePixelRatio;
  // Device pixels: the bird's centre sits at (pad + span + halfX / 2, top + halfY / 2).
  const double span = halfSpan * dpr;
  const double lift = liftOf(liftIndex);
  const int pad = static_cast<int>(std::ceil(kBirdStrokeWidth * dpr)) + 1;
  const int top = static_cast<int>(std::ceil(0.5 * lift * span)) + pad;
  const QPointF centre(pad + std::ceil(span) + 0.5 * halfX, top + 0.5 * halfY);
  Sprite sprite;
  sprite.image = QImage(static_cast<int>(2 * std::ceil(span)) + 2 * pad + 1, top + pad + 1,
                        QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  sprite.offset = QPoint(-(pad + static_cast<int>(std::ceil(span))), -top);
  QPainter painter(&sprite.image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(inkColor(), kBirdStrokeWidth * dpr, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
  painter.drawPath(wings(centre, span, lift));
  painter.end();
  sprite.image.setDevicePixelRatio(dpr);
  return _birds.emplace(key, std::move(sprite)).first->second;
}

void ShanshuiPainter::_drawBirds(QPainter& painter, double c, double p) {
  const double dpr = _devicePixelRatio;
  for (const Bird& bird : birds(QSizeF(_size), c, p)) {
    // The centre rounded to half device pixels: the whole part places the picture, the half
    // picks the picture drawn half a pixel over.
    const long halvesX = std::lround(bird.centre.x() * dpr * 2);
    const long halvesY = std::lround(bird.centre.y() * dpr * 2);
    const Sprite& sprite = _birdSprite(bird.index, bird.halfSpan, liftStep(bird.lift),
                                       static_cast<int>(halvesX & 1), static_cast<int>(halvesY & 1));
    const QPoint at(static_cast<int>(halvesX >> 1), static_cast<int>(halvesY >> 1));
    painter.setOpacity(bird.opacity);
    painter.drawImage(QPointF(at + sprite.offset) / dpr, sprite.image);
  }
  painter.setOpacity(1);
}

void ShanshuiPainter::_drawWaterLines(QPainter& painter, double c, double p) {
  const double dpr = _devicePixelRatio;
  painter.setOpacity(waterLineOpacity(c));
  for (int i = 0; i < kWaterLineCount; ++i) {
    const QPointF start = waterLineStart(i, QSizeF(_size), c, p);
    const Sprite& sprite = _waterLines[static_cast<size_t>(i)];
    const QPoint at(static_cast<int>(std::lround(std::floor(start.x()) * dpr)),
                    static_cast<int>(std::lround(start.y() * dpr)));
    painter.drawImage(QPointF(at + sprite.offset) / dpr, sprite.image);
  }
  painter.setOpacity(1);
}

void ShanshuiPainter::paint(QPainter& painter, QSize size, qreal devicePixelRatio, double c,
                            double p, const QRect& area) {
  _useSize(size, devicePixelRatio);
  if (!_washes) return;
  c = std::clamp(c, 0.0, 1.0);
  const QRect target = area.intersected(QRect(QPoint(0, 0), size));
  if (target.isEmpty()) return;
  const QRect source(
      (QPointF(target.topLeft()) * devicePixelRatio).toPoint(),
      (QSizeF(target.size()) * devicePixelRatio).toSize());

  painter.save();
  painter.setClipRect(target, Qt::IntersectClip);
  if (c < 1) painter.drawImage(target, _picture(false), source);
  if (c > 0) {
    painter.setOpacity(c);
    painter.drawImage(target, _picture(true), source);
    painter.setOpacity(1);
  }

  const QSizeF logical(size);
  if (QRectF(target).intersects(birdArea(logical))) _drawBirds(painter, c, p);
  if (QRectF(target).intersects(waterLineArea(logical))) _drawWaterLines(painter, c, p);
  painter.restore();
}

QRegion ShanshuiPainter::movingArea(QSize size) {
  const QSizeF logical(size);
  QRegion area(birdArea(logical).toAlignedRect());
  area += waterLineArea(logical).toAlignedRect();
  return area.intersected(QRect(QPoint(0, 0), size));
}

}  // namespace ferrowyn::ui
