#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QSize>
#include <QSizeF>

namespace ferrowyn::ui::shanshui {

// One blurred shape: its coverage over a rectangle of the canvas, in device pixels.
struct Wash {
  QImage coverage;
  QPoint origin;
};

// How many times coarser than the canvas a wash of this device sigma is drawn and blurred
// before it is scaled back up: a soft wash loses nothing visible at a quarter of the size,
// which costs a sixteenth. 0 picks by the sigma.
int washReductionFor(double deviceSigma);

// Renders the filled path (or its stroke of the given width, in logical pixels) into coverage
// and blurs it by sigma (logical pixels). A thinning depth above 0 lets a fill thin out below
// its crest. `reduction` 0 picks by the sigma; 1 forces the full resolution.
Wash washOf(const QPainterPath& path, QSize canvas, qreal dpr, double sigma,
            double strokeWidth = 0, double thinningDepth = 0, int reduction = 0);

// The mist band over the full width, blurred by sigma.
Wash mistWash(QSizeF size, QSize canvas, qreal dpr, double sigma);

}  // namespace ferrowyn::ui::shanshui
