/*
 * Computes the shapes, colours and positions of the ink landscape from canvas size, clarity c and
 * life phase p. It keeps no state: constant tables hold positions as fractions of the canvas, and
 * the functions scale them up. ShanshuiPainter draws the birds and water lines from here and
 * repaints only the two area rectangles at the end, so those must still enclose the strokes
 * whenever a position, sway or size changes.
 */
#include "ui/shared/background/shanshui_scene.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferrowyn::ui::shanshui {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The ridges run from -0.02 to 1.02 of the width, so their ends lie outside the canvas.
constexpr QPointF kFarRidge[] = {{-0.02, 0.32}, {0.14, 0.288}, {0.26, 0.312},
                                 {0.4, 0.298},  {0.52, 0.322}, {0.66, 0.3},
                                 {0.8, 0.268},  {0.92, 0.3},   {1.02, 0.286}};
constexpr QPointF kNearRidge[] = {{-0.02, 0.4}, {0.1, 0.372}, {0.2, 0.352},  {0.3, 0.388},
                                  {0.42, 0.372}, {0.5, 0.408}, {0.6, 0.36},  {0.7, 0.3},
                                  {0.78, 0.336}, {0.86, 0.312}, {0.96, 0.36}, {1.02, 0.344}};
constexpr QPointF kShore[] = {{-0.02, 0.762}, {0.035, 0.738}, {0.075, 0.7},
                              {0.115, 0.742}, {0.165, 0.812}, {0.205, 0.9}};

// x and y are canvas fractions, size scales the wing span and phase is in radians. Group 0 shows
// at every clarity; group 1 appears only as c rises.
struct BirdSpec {
  double x, y, size, phase;
  int group;
};
constexpr BirdSpec kBirds[] = {{0.7, 0.15, 1.0, 0.0, 0},   {0.78, 0.128, 0.95, 1.7, 0},
                               {0.75, 0.185, 0.9, 3.1, 0}, {0.62, 0.11, 0.85, 0.6, 1},
                               {0.66, 0.165, 0.8, 2.2, 1}, {0.83, 0.1, 0.75, 4.0, 1},
                               {0.58, 0.14, 0.7, 5.1, 1}};

QPointF onCanvas(QPointF fraction, QSizeF size) {
  return {fraction.x() * size.width(), fraction.y() * size.height()};
}

}  // namespace

double mix(double a, double b, double c) { return a + (b - a) * c; }

// Alpha is blended too. c is not clamped, so values outside 0..1 extrapolate.
QColor mix(const QColor& a, const QColor& b, double c) {
  return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF(), c)),
                          static_cast<float>(mix(a.greenF(), b.greenF(), c)),
                          static_cast<float>(mix(a.blueF(), b.blueF(), c)),
                          static_cast<float>(mix(a.alphaF(), b.alphaF(), c)));
}

// Inner points are control points and the curve joins at the midpoints between them, so it is
// smooth but passes near the points, not through them. A base of 0 or more closes the shape down
// to that fraction of the height; a negative one leaves an open line.
QPainterPath ridgePath(std::span<const QPointF> points, QSizeF size, double base) {
  QPainterPath path;
  if (points.empty()) return path;
  QPointF previous = onCanvas(points[0], size);
  path.moveTo(previous);
  for (size_t i = 1; i < points.size(); ++i) {
    const QPointF present = onCanvas(points[i], size);
    path.quadTo(previous, (previous + present) / 2.0);
    previous = present;
  }
  path.lineTo(previous);
  if (base >= 0) {
    path.lineTo(previous.x(), base * size.height());
    path.lineTo(points[0].x() * size.width(), base * size.height());
    path.closeSubpath();
  }
  return path;
}

std::span<const QPointF> farRidgePoints() { return kFarRidge; }
std::span<const QPointF> nearRidgePoints() { return kNearRidge; }
std::span<const QPointF> shorePoints() { return kShore; }

std::array<QColor, 3> skyColors(double c) {
  // Rice paper when still; a cool green wash once clear.
  return {mix(QColor(0xF3, 0xF2, 0xEC), QColor(0xE8, 0xF3, 0xEE), c),
          mix(QColor(0xEC, 0xEC, 0xE6), QColor(0xDC, 0xEE, 0xE7), c),
          mix(QColor(0xE3, 0xE4, 0xDE), QColor(0xCC, 0xE3, 0xDB), c)};
}

QColor farRidgeColor(double c) { return mix(QColor(0xB9, 0xC0, 0xBC), QColor(0x7F, 0x9B, 0x94), c); }
QColor nearRidgeColor(double c) { return mix(QColor(0x86, 0x8F, 0x8B), QColor(0x3C, 0x5A, 0x53), c); }
QColor mistColor() { return {0xFB, 0xF8, 0xF0}; }
QColor waterLineColor() { return {0x6E, 0x9E, 0x98}; }
QColor inkColor() { return {0x22, 0x2D, 0x2A}; }

QPainterPath ridgeTexture(QSizeF size) {
  const double w = size.width();
  const double h = size.height();
  QPainterPath strokes;
  const auto points = nearRidgePoints();
  // The ten inner ridge points; the first and last lie off the canvas. On 1000 x 1000, k = 1 gives
  // d = -6 and e = 25, a stroke from (100, 378) to (94, 403).
  for (int k = 1; k <= 10; ++k) {
    const QPointF at = onCanvas(points[static_cast<size_t>(k)], size);
    const double d = (k % 2 == 1 ? -1.0 : 1.0) * 0.006 * w;
    const double e = (0.02 + 0.01 * (k % 3) / 2.0) * h;
    const QPointF first(at.x(), at.y() + 0.006 * h);
    strokes.moveTo(first);
    strokes.lineTo(first + QPointF(d, e));
    const QPointF second(at.x() + 0.012 * w, at.y() + 0.01 * h);
    strokes.moveTo(second);
    strokes.lineTo(second + QPointF(0.7 * d, 0.8 * e));
  }
  return strokes;
}

QRectF mistBand(QSizeF size) {
  const double overhang = 0.1 * size.width();
  return {-overhang, 0.4 * size.height(), size.width() + 2 * overhang, 0.15 * size.height()};
}

QPainterPath trees(QSizeF size) {
  const double w = size.width();
  const double h = size.height();
  QPainterPath path;
  // Trunk and crown overlap; the default odd-even rule would leave a hole there.
  path.setFillRule(Qt::WindingFill);
  const auto tree = [&](double x, double y, double s) {
    path.addRoundedRect(QRectF(x - 0.05 * s, y - s, 0.1 * s, s), 0.05 * s, 0.05 * s);
    path.addEllipse(QPointF(x, y - 0.9 * s), 0.45 * s, 0.35 * s);
  };
  tree(0.045 * w, 0.726 * h, 0.022 * h);
  tree(0.082 * w, 0.7 * h, 0.017 * h);
  return path;
}

// Maps y to 1.12 h - 0.35 y, a flattened flip: the shore's peak at 0.7 h lands at 0.875 h.
QPainterPath shoreReflection(QSizeF size) {
  QTransform mirror;
  mirror.translate(0, 1.12 * size.height());
  mirror.scale(1, -0.35);
  return mirror.map(ridgePath(shorePoints(), size, kShoreBase));
}

std::vector<Bird> birds(QSizeF size, double c, double p) {
  const double w = size.width();
  const double h = size.height();
  const double g = kTwoPi * p;
  std::vector<Bird> result;
  for (int i = 0; i < static_cast<int>(std::size(kBirds)); ++i) {
    const BirdSpec& bird = kBirds[i];
    const double opacity =
        bird.group == 0 ? std::clamp(0.34 + 0.22 * c, 0.0, 1.0) : 0.3 * c;
    // Skipped birds leave gaps in the list, so each carries its table index, which the painter
    // uses to find its pictures.
    if (opacity <= 0.001) continue;
    const double x = bird.x * w + 0.1 * c * w * std::sin(g + bird.phase);
    const double y = bird.y * h + 0.012 * c * h * std::sin(1.4 * bird.phase + 1.3 * g);
    // Eight whole wing beats fit in one loop, so the lift at p = 1 equals that at p = 0. It stays
    // within 0.42 and 0.98.
    result.push_back({i, QPointF(x, y), 0.02 * w * bird.size,
                      0.7 + 0.28 * c * std::sin(bird.phase + 8 * g), opacity});
  }
  return result;
}

// Each wing peaks at half its control point's height, 0.5 * lift * halfSpan above the centre; the
// painter sizes its bird pictures by that.
QPainterPath wings(QPointF centre, double halfSpan, double lift) {
  const double x = centre.x();
  const double y = centre.y();
  const double s = halfSpan;
  QPainterPath path;
  path.moveTo(x - s, y);
  path.quadTo(x - 0.4 * s, y - lift * s, x, y);
  path.quadTo(x + 0.4 * s, y - lift * s, x + s, y);
  return path;
}

QPointF waterLineStart(int i, QSizeF size, double c, double p) {
  const double w = size.width();
  const double margin = (0.16 + 0.02 * i) * w;
  return {margin + 0.02 * c * w * std::sin(0.9 * i + kTwoPi * p), (0.66 + 0.075 * i) * size.height()};
}

QPainterPath waterLine(int i, QSizeF size, QPointF start) {
  const double w = size.width();
  const double step = 0.14 * w;
  // Steps are counted from the margin without sway, so a line keeps its shape while it moves. The
  // fourth line goes 0.22, 0.36, 0.5, 0.64 and stops at 0.78 W; a rounding error there would add a
  // step to 0.92 W.
  const double margin = (0.16 + 0.02 * i) * w;
  QPainterPath line;
  line.moveTo(start);
  QPointF at = start;
  // A small tolerance, so that a line whose steps end exactly at the far margin stops there.
  for (double covered = margin; covered < w - margin - 1e-6; covered += step) {
    line.quadTo(at + QPointF(0.5 * step, -3.5), at + QPointF(step, 0));
    at += QPointF(step, 0);
  }
  return line;
}

QPainterPath waterLines(QSizeF size, double c, double p) {
  QPainterPath lines;
  for (int i = 0; i < kWaterLineCount; ++i)
    lines.addPath(waterLine(i, size, waterLineStart(i, size, c, p)));
  return lines;
}

double waterLineOpacity(double c) { return mix(0.26, 0.42, c); }

QRectF birdArea(QSizeF size) {
  const double w = size.width();
  const double h = size.height();
  const double pad = kBirdStrokeWidth + 1;
  // The outermost bird centres, plus the full sway of 0.1 W and a half span of 0.02 W: on a width
  // of 800, from 368 to 760 before padding.
  const double left = (0.58 - 0.1 - 0.02) * w;
  const double right = (0.83 + 0.1 + 0.02) * w;
  // Highest bird, full rise and greatest lift. Wings never dip below the centre, so the bottom
  // needs only the drift.
  const double top = (0.1 - 0.012) * h - 0.98 * 0.02 * w;
  const double bottom = (0.185 + 0.012) * h;
  return QRectF(left, top, right - left, bottom - top).adjusted(-pad, -pad, pad, pad);
}

QRectF waterLineArea(QSizeF size) {
  const double w = size.width();
  const double h = size.height();
  const double pad = 3;
  const double left = (0.16 - 0.02) * w;
  // The widest line: the third, whose fifth step ends at 0.9 W, plus its sway.
  const double right = (0.2 + 5 * 0.14 + 0.02) * w;
  // The height of 0.225 H spans four lines spaced 0.075 H apart; more lines would need a taller
  // area.
  return QRectF(left, 0.66 * h - 3.5, right - left, 0.225 * h + 3.5).adjusted(-pad, -pad, pad, pad);
}

}  // namespace ferrowyn::ui::shanshui
