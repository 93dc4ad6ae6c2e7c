#include "ui/features/vpn/presentation/widgets/what_lies_beneath.h"

#include <cmath>
#include <cstring>

namespace ferrowyn::ui {
namespace {

// The pixels of a widget's rectangle, in a picture where the widget's origin lies at `origin`.
QRect pixelsOf(const QRect& rect, QPoint origin, qreal ratio) {
  const auto pixel = [ratio](int logical) {
    return static_cast<int>(std::lround(logical * ratio));
  };
  const QPoint from(pixel(rect.left() + origin.x()), pixel(rect.top() + origin.y()));
  const QPoint to(pixel(rect.left() + rect.width() + origin.x()),
                  pixel(rect.top() + rect.height() + origin.y()));
  return {from, QSize(to.x() - from.x(), to.y() - from.y())};
}

bool samePixels(const QImage& a, const QRect& inA, const QImage& b, const QRect& inB) {
  const size_t bytes = static_cast<size_t>(inA.width()) * 4;
  for (int row = 0; row < inA.height(); ++row) {
    if (std::memcmp(a.constScanLine(inA.top() + row) + inA.left() * 4,
                    b.constScanLine(inB.top() + row) + inB.left() * 4, bytes) != 0) {
      return false;
    }
  }
  return true;
}

void copyPixels(const QImage& from, const QRect& inFrom, QImage& to, const QRect& inTo) {
  const size_t bytes = static_cast<size_t>(inFrom.width()) * 4;
  for (int row = 0; row < inFrom.height(); ++row) {
    std::memcpy(to.scanLine(inTo.top() + row) + inTo.left() * 4,
                from.constScanLine(inFrom.top() + row) + inFrom.left() * 4, bytes);
  }
}

}  // namespace

bool WhatLiesBeneath::look(const QImage& window, QPoint origin, QSize size, const QRegion& painted,
                           bool translucent) {
  const qreal ratio = window.devicePixelRatio();
  const QSize pixels = (QSizeF(size) * ratio).toSize();
  if (window.depth() != 32) return false;
  if (_beneath.size() != pixels || _beneath.format() != window.format() ||
      _beneath.devicePixelRatio() != ratio || origin != _origin || window.size() != _windowSize) {
    _known = QRegion();
    _beneath = QImage(pixels, window.format());
    _beneath.setDevicePixelRatio(ratio);
    _left = QImage(pixels, window.format());
    _origin = origin;
    _windowSize = window.size();
    if (!translucent) return false;
  }
  const QRect inWindow(QPoint(0, 0), window.size());
  bool paintedBeneath = translucent;
  for (const QRect& rect : painted) {
    const QRect there = pixelsOf(rect, origin, ratio);
    if (!inWindow.contains(there)) {
      _known = QRegion();
      return false;
    }
    if (!paintedBeneath && !samePixels(window, there, _left, pixelsOf(rect, QPoint(), ratio))) {
      paintedBeneath = true;
    }
  }
  // Showing what the widget left there, the window painted nothing beneath.
  if (!paintedBeneath) return true;
  for (const QRect& rect : painted) {
    copyPixels(window, pixelsOf(rect, origin, ratio), _beneath, pixelsOf(rect, QPoint(), ratio));
  }
  _known += painted;
  return true;
}

void WhatLiesBeneath::remember(const QImage& window, QPoint origin, const QRegion& painted) {
  if (_known.isEmpty() || window.size() != _windowSize || origin != _origin) return;
  const qreal ratio = window.devicePixelRatio();
  for (const QRect& rect : painted) {
    copyPixels(window, pixelsOf(rect, origin, ratio), _left, pixelsOf(rect, QPoint(), ratio));
  }
}

}  // namespace ferrowyn::ui
