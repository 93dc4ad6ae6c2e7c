#include "ui/shared/background/shanshui_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/shared/background/shanshui_scene.h"
#include "ui/shared/background/shanshui_still.h"
#include "ui/shared/background/shanshui_wash.h"

namespace ferrowyn::ui {
namespace {

using namespace shanshui;

}  // namespace

// The washes that do not depend on the clarity, shared by both pictures.
struct ShanshuiPainter::Washes : StillWashes {};

ShanshuiPainter::ShanshuiPainter() = default;
ShanshuiPainter::~ShanshuiPainter() = default;

void ShanshuiPainter::prepare(QSize size, qreal devicePixelRatio) {
  _useSize(size, devicePixelRatio);
  if (_size.isEmpty()) return;
  _picture(false);
  _picture(true);
}

const QImage& ShanshuiPainter::_picture(bool clear) {
  QImage& picture = clear ? _clear : _still;
  if (picture.isNull() && _buildsPictures && !_size.isEmpty()) {
    if (!_washes) _washes = std::make_unique<Washes>(Washes{stillWashes(_size, _devicePixelRatio)});
    picture = stillPicture(_size, _devicePixelRatio, clear ? 1 : 0, *_washes);
  }
  return picture;
}

void ShanshuiPainter::setBuildsPictures(bool builds) { _buildsPictures = builds; }

void ShanshuiPainter::adopt(QSize size, qreal devicePixelRatio, bool clear, const QImage& picture) {
  _useSize(size, devicePixelRatio);
  if (_size.isEmpty()) return;
  (clear ? _clear : _still) = picture;
}

bool ShanshuiPainter::hasPicture(QSize size, qreal devicePixelRatio, bool clear) const {
  return size == _size && devicePixelRatio == _devicePixelRatio &&
         !(clear ? _clear : _still).isNull();
}

void ShanshuiPainter::paintPaper(QPainter& painter, QSize size, const QRect& area) {
  painter.fillRect(area.intersected(QRect(QPoint(0, 0), size)),
                   skyGradient(size.height(), 0));
}

void ShanshuiPainter::_useSize(QSize size, qreal devicePixelRatio) {
  if (size == _size && devicePixelRatio == _devicePixelRatio) return;
  _size = size;
  _devicePixelRatio = devicePixelRatio;
  _still = _clear = QImage();
  _washes.reset();
  _birds.clear();
  for (Sprite& sprite : _waterLines) sprite = Sprite();
}

void ShanshuiPainter::_makeWaterLines() {
  if (!_waterLines[0].image.isNull() || _size.isEmpty()) return;
  const qreal devicePixelRatio = _devicePixelRatio;
  const QSizeF logical(_size);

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
  QImage canvas(static_cast<int>(2 * std::ceil(span)) + 2 * pad + 1, top + pad + 1,
                QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(inkColor(), kBirdStrokeWidth * dpr, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
  painter.drawPath(wings(centre, span, lift));
  painter.end();
  // An image painted on keeps its paint engine, several times the size of a bird's pixels, for
  // as long as it lives; the hundreds of sprites keep copies that have none.
  Sprite sprite;
  sprite.image = canvas.copy();
  sprite.image.setDevicePixelRatio(dpr);
  sprite.offset = QPoint(-(pad + static_cast<int>(std::ceil(span))), -top);
  return _birds.emplace(key, std::move(sprite)).first->second;
}

void ShanshuiPainter::_drawBirds(QPainter& painter, double c, double p) {
  const double dpr = _devicePixelRatio;
  const double opacity = painter.opacity();
  for (const Bird& bird : birds(QSizeF(_size), c, p)) {
    // The centre rounded to half device pixels: the whole part places the picture, the half
    // picks the picture drawn half a pixel over.
    const long halvesX = std::lround(bird.centre.x() * dpr * 2);
    const long halvesY = std::lround(bird.centre.y() * dpr * 2);
    const Sprite& sprite = _birdSprite(bird.index, bird.halfSpan, liftStep(bird.lift),
                                       static_cast<int>(halvesX & 1), static_cast<int>(halvesY & 1));
    const QPoint at(static_cast<int>(halvesX >> 1), static_cast<int>(halvesY >> 1));
    painter.setOpacity(opacity * bird.opacity);
    painter.drawImage(QPointF(at + sprite.offset) / dpr, sprite.image);
  }
  painter.setOpacity(opacity);
}

void ShanshuiPainter::_drawWaterLines(QPainter& painter, double c, double p) {
  // Made at the first frame that shows them, not while only the paper shows.
  _makeWaterLines();
  const double dpr = _devicePixelRatio;
  const double opacity = painter.opacity();
  painter.setOpacity(opacity * waterLineOpacity(c));
  for (int i = 0; i < kWaterLineCount; ++i) {
    const QPointF start = waterLineStart(i, QSizeF(_size), c, p);
    const Sprite& sprite = _waterLines[static_cast<size_t>(i)];
    const QPoint at(static_cast<int>(std::lround(std::floor(start.x()) * dpr)),
                    static_cast<int>(std::lround(start.y() * dpr)));
    painter.drawImage(QPointF(at + sprite.offset) / dpr, sprite.image);
  }
  painter.setOpacity(opacity);
}

void ShanshuiPainter::paint(QPainter& painter, QSize size, qreal devicePixelRatio, double c,
                            double p, const QRect& area) {
  _useSize(size, devicePixelRatio);
  if (_size.isEmpty()) return;
  c = std::clamp(c, 0.0, 1.0);
  const QRect target = area.intersected(QRect(QPoint(0, 0), size));
  if (target.isEmpty()) return;
  const QRect source(
      (QPointF(target.topLeft()) * devicePixelRatio).toPoint(),
      (QSizeF(target.size()) * devicePixelRatio).toSize());

  painter.save();
  painter.setClipRect(target, Qt::IntersectClip);
  // Everything is laid at the opacity the caller set (a landscape fading in over its paper).
  const double opacity = painter.opacity();
  const QImage& clear = c > 0 ? _picture(true) : _clear;
  const bool usesPale = c < 1 || clear.isNull();
  const QImage& pale = usesPale ? _picture(false) : _still;
  if (usesPale && pale.isNull()) {
    // Not built yet: the bare paper, and nothing on it until the landscape is there.
    painter.setOpacity(1);
    paintPaper(painter, size, target);
    painter.restore();
    return;
  }
  if (usesPale) painter.drawImage(target, pale, source);
  if (c > 0 && !clear.isNull()) {
    painter.setOpacity(opacity * c);
    painter.drawImage(target, clear, source);
    painter.setOpacity(opacity);
  }

  const QSizeF logical(size);
  if (QRectF(target).intersects(birdArea(logical))) _drawBirds(painter, c, p);
  if (QRectF(target).intersects(waterLineArea(logical))) _drawWaterLines(painter, c, p);
  painter.restore();
  if (!_held) _dropUnshown(c);
}

void ShanshuiPainter::settle(double c) {
  _held = false;
  _dropUnshown(c);
}

void ShanshuiPainter::_dropUnshown(double c) {
  // Settled at either end, only one picture shows: one built here is built again when needed.
  if (!_buildsPictures) return;
  if (c >= 1 && !_clear.isNull()) _still = QImage();
  if (c <= 0 && !_still.isNull()) _clear = QImage();
}

QRegion ShanshuiPainter::movingArea(QSize size) {
  const QSizeF logical(size);
  QRegion area(birdArea(logical).toAlignedRect());
  area += waterLineArea(logical).toAlignedRect();
  return area.intersected(QRect(QPoint(0, 0), size));
}

}  // namespace ferrowyn::ui
