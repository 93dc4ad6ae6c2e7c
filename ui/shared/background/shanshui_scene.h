#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <span>
#include <vector>

// The ink landscape as geometry and colours, for a canvas size, a clarity c (0 pale and still,
// 1 clear) and a life phase p (0..1, one 12 s loop). Pure functions: the painter caches what does
// not depend on p and draws the rest each frame.
namespace ferrowyn::ui::shanshui {

// a + (b - a) * c
double mix(double a, double b, double c);
// The colour between a and b at c, channel by channel.
QColor mix(const QColor& a, const QColor& b, double c);

// A ridge through the points given as fractions of the canvas: quadratic curves through the
// midpoints, each controlled by the point before. Closed down to `base` (a fraction of the
// height) when one is given.
QPainterPath ridgePath(std::span<const QPointF> points, QSizeF size, double base = -1);

std::span<const QPointF> farRidgePoints();
std::span<const QPointF> nearRidgePoints();
std::span<const QPointF> shorePoints();
constexpr double kRidgeBase = 0.58;
constexpr double kShoreBase = 0.94;

// The three colours of the sky gradient, top, middle and bottom.
std::array<QColor, 3> skyColors(double c);
QColor farRidgeColor(double c);
QColor nearRidgeColor(double c);
QColor mistColor();
QColor waterLineColor();
QColor inkColor();

// The strokes on the near ridge's slopes (drawn only once c > 0.001).
QPainterPath ridgeTexture(QSizeF size);
// The mist band, wider than the canvas so that its blur does not fade at the sides.
QRectF mistBand(QSizeF size);
// Trunks and crowns of the two trees on the shore.
QPainterPath trees(QSizeF size);
// The shore mirrored onto the water.
QPainterPath shoreReflection(QSizeF size);

struct Bird {
  int index = 0;      // in the table of seven
  QPointF centre;
  double halfSpan = 0;
  double lift = 0;    // the wing curves' control height, as a share of the half-span
  double opacity = 0;
};
// The birds that are visible (opacity above 0.001).
std::vector<Bird> birds(QSizeF size, double c, double p);
// A bird's two wing curves.
QPainterPath wings(QPointF centre, double halfSpan, double lift);
constexpr double kBirdStrokeWidth = 1.4;

constexpr int kWaterLineCount = 4;
// Where water line i starts; the line's shape from there does not depend on c or p.
QPointF waterLineStart(int i, QSizeF size, double c, double p);
QPainterPath waterLine(int i, QSizeF size, QPointF start);
// All four water lines.
QPainterPath waterLines(QSizeF size, double c, double p);
double waterLineOpacity(double c);

// Where the birds and the water lines can be, whatever c and p: a frame of the live landscape
// differs from the one before only inside these (already widened by the stroke widths).
QRectF birdArea(QSizeF size);
QRectF waterLineArea(QSizeF size);

}  // namespace ferrowyn::ui::shanshui
