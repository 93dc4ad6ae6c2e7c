#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>

namespace ferrowyn::ui {

// What lies beneath a widget on its window's picture, as the window last painted it there, so
// that an opaque widget can lay it itself and the window need not paint it for each of the
// widget's frames. It also keeps what the widget left on the window: where a paint finds the
// window showing something else, the window has painted beneath again (something there changed,
// an exposure) and that is what lies beneath now.
class WhatLiesBeneath {
 public:
  // Before the widget paints `painted` (its own coordinates) onto the window's picture, where
  // its origin lies at `origin`. While `translucent`, the window paints beneath first anyway.
  // False when nothing is known any more: moved in its window, resized, another picture.
  bool look(const QImage& window, QPoint origin, QSize size, const QRegion& painted,
            bool translucent);
  // After it painted: what it left on the window there.
  void remember(const QImage& window, QPoint origin, const QRegion& painted);
  void forget() { _known = QRegion(); }

  bool knowsAll(QSize size) const {
    return (QRegion(QRect(QPoint(0, 0), size)) - _known).isEmpty();
  }
  // At the window's scale, the widget's origin at its top left.
  const QImage& picture() const { return _beneath; }

 private:
  QImage _beneath;
  QImage _left;
  QRegion _known;
  QPoint _origin;
  QSize _windowSize;
};

}  // namespace ferrowyn::ui
