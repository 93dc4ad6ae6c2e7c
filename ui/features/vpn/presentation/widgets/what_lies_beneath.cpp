/*
 * Keeps two pictures of the widget's area of a window, one of what was painted under it and one of
 * what the widget left there, and uses the second to tell when the first is out of date. A paint
 * calls look, then lay, draws the widget, then calls remember, so the next look compares against
 * finished pixels. Both pictures start at the top left corner of _place, hence the shifts by that
 * corner.
 */
#include "ui/features/vpn/presentation/widgets/what_lies_beneath.h"

#include <QTransform>
#include <cstring>

namespace ferrowyn::ui {
namespace {

// Where a widget at `origin` with `size` (logical) lies on a window's picture: the pixels a paint
// of all of it touches, rounded as the window rounds its painters' clips.
QRect placeOf(QPoint origin, QSize size, qreal ratio) {
  // At ratio 1.5, origin (30, 22) and size 240 by 240 give left 45, top 33 and 360 by 360 pixels.
  return QTransform::fromScale(ratio, ratio).map(QRegion(QRect(origin, size))).boundingRect();
}

bool samePixels(const QImage& a, const QRect& inA, const QImage& b, QPoint inB) {
  const size_t bytes = static_cast<size_t>(inA.width()) * 4;
  for (int row = 0; row < inA.height(); ++row) {
    if (std::memcmp(a.constScanLine(inA.top() + row) + inA.left() * 4,
                    b.constScanLine(inB.y() + row) + inB.x() * 4, bytes) != 0) {
      return false;
    }
  }
  return true;
}

void copyPixels(const QImage& from, const QRect& inFrom, QImage& to, QPoint inTo) {
  const size_t bytes = static_cast<size_t>(inFrom.width()) * 4;
  for (int row = 0; row < inFrom.height(); ++row) {
    std::memcpy(to.scanLine(inTo.y() + row) + inTo.x() * 4,
                from.constScanLine(inFrom.top() + row) + inFrom.left() * 4, bytes);
  }
}

}  // namespace

bool WhatLiesBeneath::look(const QImage& window, QPoint origin, QSize size, const QRegion& clip,
                           bool translucent) {
  // The pixel helpers step four bytes per pixel.
  if (window.depth() != 32) return false;
  const QRect place = placeOf(origin, size, window.devicePixelRatio());
  if (place != _place || _beneath.format() != window.format() || window.size() != _windowSize) {
    _known = QRegion();
    _place = place;
    _windowSize = window.size();
    _beneath = QImage(place.size(), window.format());
    _left = QImage(place.size(), window.format());
    if (!translucent) return false;
  }
  // The helpers copy raw rows without bounds checks, so a place reaching past the window must stop
  // here.
  if (!QRect(QPoint(0, 0), window.size()).contains(place)) {
    _known = QRegion();
    return false;
  }
  const QRegion painted = clip & place;
  bool paintedBeneath = translucent;
  for (const QRect& there : painted) {
    if (paintedBeneath) break;
    // One differing pixel is enough to take the whole painted region afresh.
    paintedBeneath = !samePixels(window, there, _left, there.topLeft() - place.topLeft());
  }
  // Showing what the widget left there, the window painted nothing beneath.
  if (!paintedBeneath) return true;
  for (const QRect& there : painted) {
    copyPixels(window, there, _beneath, there.topLeft() - place.topLeft());
  }
  _known += painted.translated(-place.topLeft());
  return true;
}

void WhatLiesBeneath::remember(const QImage& window, const QRegion& clip) {
  if (_known.isEmpty() || window.size() != _windowSize) return;
  // A clip may be wider than the widget, and pixels outside _place have no room in _left.
  for (const QRect& there : clip& _place) {
    copyPixels(window, there, _left, there.topLeft() - _place.topLeft());
  }
}

void WhatLiesBeneath::lay(QImage& window, const QRegion& clip) const {
  if (_known.isEmpty() || window.size() != _windowSize) return;
  // Pixels not yet known hold no meaningful content in _beneath, so they are left out.
  for (const QRect& there : clip& _known.translated(_place.topLeft())) {
    copyPixels(_beneath, there.translated(-_place.topLeft()), window, there.topLeft());
  }
}

}  // namespace ferrowyn::ui
