#include "ui/features/vpn/presentation/widgets/connect_orb_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ferrowyn::ui {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWaterBottom = 224;
constexpr double kRingRadius = 98;
constexpr int kSamples = BoatWaterSnapshot::kSamples;

// Paper tones of the face, from its lit upper left to its shaded rim.
const QColor kPaperLight(0xFF, 0xFE, 0xFA);
const QColor kPaperMid(0xF6, 0xF3, 0xEA);
const QColor kPaperRim(0xE7, 0xE2, 0xD3);
// Ink greens of the boat.
const QColor kHullInk(0x2A, 0x45, 0x39);
const QColor kMastInk(0x1F, 0x33, 0x2A);
const QColor kMainsailInk(0x5B, 0x86, 0x6F);
const QColor kJibWash(0xA4, 0xC3, 0xAE);
const QColor kDeckWash(0xC9, 0xDC, 0xCE);
// Water: a pale blue-green wash deepening towards the bottom right.
const QColor kWaterWash(0x9F, 0xC4, 0xBC);
const QColor kWaterDeep(0x3F, 0x6E, 0x66);

// The colour with its opacity scaled by `opacity`: a translucent colour stays as faint relative
// to itself.
QColor faded(QColor color, double opacity) {
  color.setAlphaF(std::clamp(opacity, 0.0, 1.0) * color.alphaF());
  return color;
}

QColor mix(const QColor& a, const QColor& b, double t) {
  auto channel = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                          channel(a.blueF(), b.blueF()), channel(a.alphaF(), b.alphaF()));
}

double sampleX(int i) {
  return ConnectOrbPainter::kWaterLeft + ConnectOrbPainter::kWaterWidth * i / (kSamples - 1);
}

// The surface as a polyline through the 65 samples: y = base + height * scale + extra(i).
template <typename Extra>
QPainterPath surface(const BoatWaterSnapshot::Row& heights, double base, double scale,
                     Extra extra) {
  QPainterPath path;
  path.moveTo(sampleX(0), base + heights[0] * scale + extra(0));
  for (int i = 1; i < kSamples; ++i) path.lineTo(sampleX(i), base + heights[i] * scale + extra(i));
  return path;
}

QPainterPath closedToBottom(QPainterPath path) {
  path.lineTo(sampleX(kSamples - 1), kWaterBottom);
  path.lineTo(sampleX(0), kWaterBottom);
  path.closeSubpath();
  return path;
}

// A pen of the given width in design units. Lines that come out about one pixel wide or less
// are drawn as one-pixel hairlines with their coverage folded into the alpha: the same look at
// a fraction of the cost of the general stroker.
QPen strokePen(double scale, const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
  const double deviceWidth = width * scale;
  if (deviceWidth <= 1.3) {
    QPen hairline(faded(color, std::min(deviceWidth, 1.0)), 1);
    hairline.setCosmetic(true);
    hairline.setCapStyle(cap);
    return hairline;
  }
  QPen pen(color, width);
  pen.setCapStyle(cap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

double scaleOf(const QPainter& painter) {
  return std::sqrt(std::abs(painter.worldTransform().determinant()));
}

QPen strokePen(const QPainter& painter, const QColor& color, double width,
               Qt::PenCapStyle cap = Qt::FlatCap) {
  return strokePen(scaleOf(painter), color, width, cap);
}

// The outer ring's pen: its colour, as drawn, is what decides whether the ring changed.
QPen ringPen(double scale, const QColor& tint, double breathing) {
  return strokePen(scale, faded(tint, 0.2 + 0.12 * breathing), 0.8);
}

// A press this slight moves no pixel; the press level only ever nears 0.
constexpr double kUnpressed = 1e-4;
// How far the water band reaches: the highest crest, and the boat's mast above its waterline
// (61 units, tilted at most 12 degrees), each with room for the stroke's edge.
constexpr double kHighestCrest = 11 + 2;
constexpr double kMastReach = 62;
constexpr double kEdge = 2;

QRectF square(double radius) {
  return {ConnectOrbPainter::kCentreX - radius, ConnectOrbPainter::kCentreY - radius, 2 * radius,
          2 * radius};
}

// Whether every point of a rectangle in design units lies inside the face, or none does.
bool faceContains(const QRectF& box) {
  const auto inside = [](QPointF p) {
    const QPointF d = p - QPointF(ConnectOrbPainter::kCentreX, ConnectOrbPainter::kCentreY);
    return d.x() * d.x() + d.y() * d.y() <
           ConnectOrbPainter::kFaceRadius * ConnectOrbPainter::kFaceRadius;
  };
  return inside(box.topLeft()) && inside(box.topRight()) && inside(box.bottomLeft()) &&
         inside(box.bottomRight());
}

bool faceMisses(const QRectF& box) {
  const QPointF nearest(std::clamp(ConnectOrbPainter::kCentreX, box.left(), box.right()),
                        std::clamp(ConnectOrbPainter::kCentreY, box.top(), box.bottom()));
  const QPointF d = nearest - QPointF(ConnectOrbPainter::kCentreX, ConnectOrbPainter::kCentreY);
  return d.x() * d.x() + d.y() * d.y() >=
         ConnectOrbPainter::kFaceRadius * ConnectOrbPainter::kFaceRadius;
}

QPainterPath faceClip() {
  QPainterPath clip;
  clip.addEllipse(square(ConnectOrbPainter::kFaceRadius));
  return clip;
}

// The face below its centre, where all of the water but the boat lies: the same curves of the
// rim, so the same edge, closed across the centre. Clipping to it costs half the whole face.
const QPainterPath& lowerFaceClip() {
  static const QPainterPath lower = [] {
    const QPainterPath whole = faceClip();
    QPainterPath half;
    QPointF from = whole.elementAt(0);
    for (int i = 1; i + 2 < whole.elementCount(); ++i) {
      if (!whole.elementAt(i).isCurveTo()) continue;
      const QPointF c1 = whole.elementAt(i);
      const QPointF c2 = whole.elementAt(i + 1);
      const QPointF to = whole.elementAt(i + 2);
      if (from.y() >= ConnectOrbPainter::kCentreY - 1e-9 &&
          to.y() >= ConnectOrbPainter::kCentreY - 1e-9) {
        if (half.isEmpty()) half.moveTo(from);
        half.cubicTo(c1, c2, to);
      }
      from = to;
      i += 2;
    }
    half.closeSubpath();
    return half;
  }();
  return lower;
}

// Qt measures arcs counter-clockwise in 1/16 degree; these angles are clockwise radians.
void strokeArc(QPainter& painter, double radius, double start, double sweep) {
  painter.drawArc(square(radius), static_cast<int>(std::lround(-start * 180 / kPi * 16)),
                  static_cast<int>(std::lround(-sweep * 180 / kPi * 16)));
}

}  // namespace

ConnectOrbPainter::ConnectOrbPainter(QColor tint, double elapsed, double progress, double press,
                                     bool busy, bool connected,
                                     std::shared_ptr<const BoatWaterSnapshot> water)
    : _tint(tint),
      _elapsed(elapsed),
      _progress(progress),
      _press(press),
      _busy(busy),
      _connected(connected),
      _water(std::move(water)) {}

bool ConnectOrbPainter::shouldRepaint(const ConnectOrbPainter& previous) const {
  return _tint != previous._tint || _elapsed != previous._elapsed ||
         _progress != previous._progress || _press != previous._press ||
         _busy != previous._busy || _connected != previous._connected ||
         _water != previous._water;
}

void ConnectOrbPainter::paintGlow(QPainter& painter, QColor tint, double radius) {
  QRadialGradient glow(QPointF(kCentreX, kCentreY), radius);
  glow.setColorAt(0, faded(tint, 0.18));
  glow.setColorAt(1, faded(tint, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(square(radius));
  painter.setBrush(Qt::NoBrush);
}

// The paper face, lit from the upper left, and its outline.
void ConnectOrbPainter::paintFace(QPainter& painter, QColor tint) {
  const QRectF face = square(kFaceRadius);
  QRadialGradient paper(QPointF(kCentreX - 0.3 * kFaceRadius, kCentreY - 0.44 * kFaceRadius),
                        0.85 * face.width());
  paper.setColorAt(0, kPaperLight);
  paper.setColorAt(0.65, kPaperMid);
  paper.setColorAt(1, kPaperRim);
  painter.setPen(Qt::NoPen);
  painter.setBrush(paper);
  painter.drawEllipse(face);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(strokePen(painter, faded(tint, 0.15), 1));
  painter.drawEllipse(face);
}

// The light on the rim, at the upper left where no water or boat ever reaches.
void ConnectOrbPainter::paintHighlight(QPainter& painter) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(strokePen(painter, faded(Qt::white, 0.55), 1.4));
  strokeArc(painter, kFaceRadius - 2, -0.94 * kPi, 0.4 * kPi);
}

double ConnectOrbPainter::_breathing() const { return (std::sin(kPi * _elapsed / 3.6) + 1) / 2; }

int ConnectOrbPainter::_breathLevel() const {
  return static_cast<int>(std::lround(_breathing() * kBreathLevels));
}

bool ConnectOrbPainter::_pressed() const { return _press > kUnpressed; }

QRectF ConnectOrbPainter::_waterBand() const {
  const double w = waterLine(_progress);
  const double boatOffset = _water ? _water->boatOffset() : 0;
  const double boatScale = 0.61 + 0.39 * _progress;
  const double top =
      std::min(w - kHighestCrest, w + boatOffset + 0.8 - kMastReach * boatScale - kEdge);
  const double bottom = kCentreY + kFaceRadius + kEdge;
  return {kWaterLeft - kEdge, top, kWaterWidth + 2 * kEdge, std::max(0.0, bottom - top)};
}

void ConnectOrbPainter::_paintRings(QPainter& painter, double breathing) const {
  const double t = _elapsed;
  painter.setBrush(Qt::NoBrush);
  if (_connected) {
    for (int i = 0; i < 3; ++i) {
      const double phase = std::fmod(i / 3.0 + t / 3.2, 1.0);
      painter.setPen(strokePen(painter, faded(_tint, (1 - phase) * 0.28), 1));
      painter.drawEllipse(square(80 + 54 * phase));
    }
  }
  painter.setPen(ringPen(scaleOf(painter), _tint, breathing));
  painter.drawEllipse(square(kRingRadius));
}

void ConnectOrbPainter::_paintBusyArc(QPainter& painter) const {
  if (!_busy) return;
  painter.setPen(strokePen(painter, faded(_tint, 0.75), 1.7, Qt::RoundCap));
  strokeArc(painter, kRingRadius, 1.25 * kPi * _elapsed, 0.62);
}

void ConnectOrbPainter::paint(QPainter& painter, QSizeF size, ConnectOrbLayers* layers) const {
  const QSize canvas = size.toSize();
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform& world = painter.worldTransform();
  const auto wholePixel = [ratio](double logical) {
    return std::abs(logical * ratio - std::round(logical * ratio)) < 1e-9;
  };
  const bool fromLayers = layers && !_pressed() && !canvas.isEmpty() && QSizeF(canvas) == size &&
                          world.type() <= QTransform::TxTranslate && wholePixel(world.dx()) &&
                          wholePixel(world.dy());
  const double breathing = _breathing();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (fromLayers) {
    // The kept pictures at whole pixels, and over them what moves.
    const QTransform origin = world;
    painter.drawImage(QPointF(0, 0), layers->glow(canvas, ratio, _tint, _breathLevel()));
    painter.scale(size.width() / kDesignSize, size.height() / kDesignSize);
    _paintRings(painter, breathing);
    painter.setWorldTransform(origin);
    painter.drawImage(QPointF(0, 0), layers->face(canvas, ratio, _tint));
    painter.scale(size.width() / kDesignSize, size.height() / kDesignSize);
    _paintBusyArc(painter);
    _paintClippedWater(painter, layers);
    painter.restore();
    return;
  }

  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(size.width() / kDesignSize, size.height() / kDesignSize);
  const double shrink = 1 - 0.05 * _press;
  painter.translate(kCentreX, kCentreY);
  painter.scale(shrink, shrink);
  painter.translate(-kCentreX, -kCentreY);
  paintGlow(painter, _tint, 122 + 6 * breathing);
  _paintRings(painter, breathing);
  paintFace(painter, _tint);
  _paintBusyArc(painter);
  _paintClippedWater(painter, nullptr);
  paintHighlight(painter);
  painter.restore();
}

void ConnectOrbPainter::_paintClippedWater(QPainter& painter, ConnectOrbLayers* layers) const {
  const QTransform world = painter.worldTransform();
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize canvas(static_cast<int>(std::lround(world.m11() * kDesignSize)),
                     static_cast<int>(std::lround(world.m22() * kDesignSize)));
  const ConnectOrbLayers::StillWater still =
      layers ? _stillWater(canvas, ratio) : ConnectOrbLayers::StillWater{};
  const bool fromLayer = layers && layers->frontFromLayer(_elapsed, still);
  painter.save();
  // Below the centre lies all of the water but the boat, which then comes from its layer.
  painter.setClipPath(fromLayer ? lowerFaceClip() : faceClip(), Qt::IntersectClip);
  _paintBackWater(painter);
  if (!fromLayer) {
    _paintFront(painter);
    for (int k = 0; k < 4; ++k) _paintWake(painter, k, _wake(k));
    painter.restore();
    return;
  }
  painter.restore();

  // The front water with the boat stands still: it comes from its layer, cut to the face
  // already, laid at whole pixels. The layer covers where the water, the boat and its wake can
  // reach; the whole canvas where the pixel ratio would not lay that at whole pixels.
  QRect area(QPoint(0, 0), canvas);
  if (ratio == std::round(ratio)) {
    area &= QTransform::fromScale(canvas.width() / kDesignSize, canvas.height() / kDesignSize)
                .mapRect(_waterBand())
                .toAlignedRect()
                .adjusted(-1, -1, 1, 1);
  }
  const QImage& front = layers->front(still, area, [&](QPainter& layer) {
    layer.setClipPath(faceClip(), Qt::IntersectClip);
    _paintFront(layer);
  });
  painter.save();
  painter.setWorldTransform(QTransform::fromTranslate(world.dx(), world.dy()));
  painter.drawImage(layers->frontOrigin(), front);
  painter.restore();

  // The wake over it. Its strokes lie apart, so their order does not matter: those wholly
  // inside the face are drawn as they are, those that reach its rim together under its clip,
  // those wholly outside not at all. Room is left for a stroke's antialiased edge.
  const double room = 3 / std::min(world.m11(), world.m22());
  std::array<bool, 4> atRim{};
  bool anyAtRim = false;
  std::array<QPainterPath, 4> wakes;
  for (int k = 0; k < 4; ++k) {
    wakes[k] = _wake(k);
    const QRectF reach = wakes[k].controlPointRect().adjusted(-room, -room, room, room);
    if (faceContains(reach)) {
      _paintWake(painter, k, wakes[k]);
    } else if (!faceMisses(reach)) {
      atRim[k] = anyAtRim = true;
    }
  }
  if (anyAtRim) {
    painter.save();
    painter.setClipPath(lowerFaceClip(), Qt::IntersectClip);
    for (int k = 0; k < 4; ++k) {
      if (atRim[k]) _paintWake(painter, k, wakes[k]);
    }
    painter.restore();
  }
}

QRegion ConnectOrbPainter::changedArea(const ConnectOrbPainter& previous, QSizeF size) const {
  const QRect whole(QPoint(0, 0), size.toSize());
  if (!shouldRepaint(previous)) return {};
  // Expanding rings, a press, a new tint or a step of the glow's breathing change it all.
  if (_tint != previous._tint || _busy != previous._busy || _connected != previous._connected ||
      _connected || _pressed() || previous._pressed() ||
      _breathLevel() != previous._breathLevel()) {
    return whole;
  }
  const QTransform toCanvas =
      QTransform::fromScale(size.width() / kDesignSize, size.height() / kDesignSize);
  const auto onCanvas = [&](const QRectF& design) {
    return toCanvas.mapRect(design).toAlignedRect().adjusted(-1, -1, 1, 1);
  };
  QRegion area = onCanvas(_waterBand().united(previous._waterBand()));
  // Stretches of the outer ring, where its breathing changed its colour, and of the busy arc
  // where it was and is now.
  const auto alongRing = [&](double from, double sweep, int pieces) {
    QRegion stretches;
    for (int k = 0; k < pieces; ++k) {
      const double a = from + sweep * k / pieces;
      const double b = from + sweep * (k + 1) / pieces;
      const QPointF p(kCentreX + kRingRadius * std::cos(a), kCentreY + kRingRadius * std::sin(a));
      const QPointF q(kCentreX + kRingRadius * std::cos(b), kCentreY + kRingRadius * std::sin(b));
      stretches += onCanvas(QRectF(p, q).normalized().adjusted(-kEdge, -kEdge, kEdge, kEdge));
    }
    return stretches;
  };
  const double scale = std::sqrt(toCanvas.determinant());
  // Compared as the raster engine lays it: premultiplied, in 8 bits.
  const auto laid = [](const QPen& pen) { return qPremultiply(pen.color().rgba64()).toArgb32(); };
  if (laid(ringPen(scale, _tint, _breathing())) !=
      laid(ringPen(scale, previous._tint, previous._breathing()))) {
    // The whole ring is the same stretches at every step: kept for the last size asked.
    thread_local QSizeF ringSize;
    thread_local QRegion ring;
    if (ringSize != size || ring.isEmpty()) {
      ring = alongRing(0, 2 * kPi, 48);
      ringSize = size;
    }
    area += ring;
  }
  if (_busy) {
    area += alongRing(1.25 * kPi * _elapsed, 0.62, 4);
    area += alongRing(1.25 * kPi * previous._elapsed, 0.62, 4);
  }
  return area.intersected(whole);
}

const BoatWaterSnapshot::Row& ConnectOrbPainter::_heights() const {
  static const BoatWaterSnapshot::Row kFlat{};
  return _water ? _water->heights() : kFlat;
}

ConnectOrbLayers::StillWater ConnectOrbPainter::_stillWater(QSize canvas, qreal ratio) const {
  const BoatWaterSnapshot::Row& heights = _heights();
  // Finer than this the water's edges move by less than a hundredth of a pixel.
  const auto level = [](double units) { return std::lround(units * 512); };
  ConnectOrbLayers::StillWater still{canvas, ratio, _tint.rgba(), _progress, {}, 0, 0};
  for (int i = 0; i < kSamples; ++i) still.heights[i] = level(heights[i]);
  still.boatOffset = level(_water ? _water->boatOffset() : 0);
  still.boatTilt = level(_water ? _water->boatTilt() : 0);
  return still;
}

void ConnectOrbPainter::_paintBackWater(QPainter& painter) const {
  const BoatWaterSnapshot::Row& heights = _heights();
  const double t = _elapsed;
  // A softer swell behind with its own shimmer.
  painter.setPen(Qt::NoPen);
  painter.setBrush(faded(mix(kWaterWash, _tint, 0.35), 0.34));
  painter.drawPath(closedToBottom(surface(heights, waterLine(_progress) - 4, 0.5, [t](int i) {
    return 0.7 * std::sin(0.14 * i + 0.9 * t);
  })));
}

QPainterPath ConnectOrbPainter::_wake(int k) const {
  const double t = _elapsed;
  const QPointF start(123 + 4 * k + 2 * std::sin(0.8 * t + k), waterLine(_progress) + 8 + 7 * k);
  QPainterPath wake(start);
  wake.quadTo(start + QPointF(18 - 3 * k, std::sin(t + k)), start + QPointF(34 - 7 * k, 0));
  return wake;
}

// Stroke k of the four short strokes of the wake trailing behind the boat.
void ConnectOrbPainter::_paintWake(QPainter& painter, int k, const QPainterPath& wake) const {
  painter.setPen(strokePen(painter, faded(Qt::white, 0.42 - 0.07 * k), 1, Qt::RoundCap));
  painter.drawPath(wake);
}

// What lies over the back water and under the wake: the front water, the boat with its
// reflection, and the foam.
void ConnectOrbPainter::_paintFront(QPainter& painter) const {
  const BoatWaterSnapshot::Row& heights = _heights();
  const double boatOffset = _water ? _water->boatOffset() : 0;
  const double boatTilt = _water ? _water->boatTilt() : 0;
  const double w = waterLine(_progress);
  const QColor wash = mix(kWaterWash, _tint, 0.35);
  const QColor deep = mix(kWaterDeep, _tint, 0.3);

  // Front water.
  const QPainterPath front = surface(heights, w, 1, [](int) { return 0.0; });
  QLinearGradient body(QPointF(kWaterLeft, w), QPointF(kWaterLeft + kWaterWidth, kWaterBottom));
  body.setColorAt(0, faded(wash, 0.9));
  body.setColorAt(1, faded(deep, 0.92));
  painter.setPen(Qt::NoPen);
  painter.setBrush(body);
  painter.drawPath(closedToBottom(front));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(strokePen(painter, faded(deep, 0.85), 1.25));
  painter.drawPath(front);

  // The boat's reflection, mirrored and flattened on the water.
  painter.save();
  painter.translate(kCentreX, w + boatOffset + 4);
  painter.scale(1, -0.33);
  _paintBoat(painter, 0.17);
  painter.restore();

  painter.save();
  painter.translate(kCentreX, w + boatOffset + 0.8);
  painter.rotate(boatTilt);
  const double boatScale = 0.61 + 0.39 * _progress;
  painter.scale(boatScale, boatScale);
  _paintBoat(painter, 1);
  painter.restore();

  // Foam along the surface.
  painter.setPen(strokePen(painter, faded(Qt::white, 0.6), 1));
  painter.drawPath(surface(heights, w + 2, 0.72, [](int) { return 0.0; }));
}

// The ink boat in its own coordinates: waterline at y = 0, y growing downwards.
void ConnectOrbPainter::_paintBoat(QPainter& painter, double opacity) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(faded(kHullInk, opacity));
  const QPointF hull[] = {{-27, -13}, {27, -13}, {14, -1}, {-13, -1}};
  painter.drawPolygon(hull, 4);
  painter.setBrush(faded(kMainsailInk, opacity));
  const QPointF mainsail[] = {{2, -58}, {2, -17}, {-23, -17}};
  painter.drawPolygon(mainsail, 3);
  painter.setBrush(faded(kJibWash, opacity));
  const QPointF jib[] = {{7, -49}, {24, -17}, {7, -17}};
  painter.drawPolygon(jib, 3);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(strokePen(painter, faded(kMastInk, opacity), 1.2));
  painter.drawLine(QPointF(2, -61), QPointF(2, -13));
  painter.setPen(strokePen(painter, faded(kDeckWash, opacity), 1));
  painter.drawLine(QPointF(-22, -10), QPointF(22, -10));
}

}  // namespace ferrowyn::ui

namespace ferrowyn::ui {
namespace {

// Draws one still layer into an image of the whole canvas, in design units.
template <typename Draw>
QImage renderLayer(QSize canvas, qreal ratio, Draw draw) {
  QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(canvas.width() / ConnectOrbPainter::kDesignSize,
                canvas.height() / ConnectOrbPainter::kDesignSize);
  draw(painter);
  return image;
}

}  // namespace

const QImage& ConnectOrbLayers::glow(QSize canvas, qreal ratio, QColor tint, int breathLevel) {
  if (_glow.canvas != canvas || _glow.ratio != ratio || _glow.tint != tint.rgba() ||
      _glow.level != breathLevel) {
    const double radius = 122 + 6.0 * breathLevel / ConnectOrbPainter::kBreathLevels;
    _glow = {renderLayer(canvas, ratio,
                         [&](QPainter& p) { ConnectOrbPainter::paintGlow(p, tint, radius); }),
             canvas, ratio, tint.rgba(), breathLevel};
  }
  return _glow.image;
}

bool ConnectOrbLayers::frontFromLayer(double frameTime, const StillWater& still) {
  if (frameTime != _frameTime) {
    _frameTime = frameTime;
    _frontFromLayer = still == _lastStill;
    _lastStill = still;
  }
  return _frontFromLayer;
}

const QImage& ConnectOrbLayers::front(const StillWater& still, QRect area,
                                      const std::function<void(QPainter&)>& draw) {
  if (_front.isNull() || !(still == _frontStill)) {
    _front = QImage(area.size() * still.ratio, QImage::Format_ARGB32_Premultiplied);
    _front.setDevicePixelRatio(still.ratio);
    _front.fill(Qt::transparent);
    QPainter painter(&_front);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    painter.scale(still.canvas.width() / ConnectOrbPainter::kDesignSize,
                  still.canvas.height() / ConnectOrbPainter::kDesignSize);
    draw(painter);
    _frontOrigin = area.topLeft();
    _frontStill = still;
  }
  return _front;
}

const QImage& ConnectOrbLayers::face(QSize canvas, qreal ratio, QColor tint) {
  if (_face.canvas != canvas || _face.ratio != ratio || _face.tint != tint.rgba()) {
    _face = {renderLayer(canvas, ratio,
                         [&](QPainter& p) {
                           ConnectOrbPainter::paintFace(p, tint);
                           ConnectOrbPainter::paintHighlight(p);
                         }),
             canvas, ratio, tint.rgba()};
  }
  return _face.image;
}

}  // namespace ferrowyn::ui
