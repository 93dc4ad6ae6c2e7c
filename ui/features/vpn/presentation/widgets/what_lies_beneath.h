#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

namespace ferrowyn::ui {

// What lies beneath a widget on its window's picture, as the window last painted it there, so
// that an opaque widget can lay it itself and the window need not paint it for each of the
// widget's frames. It also keeps what the widget left on the window: where a paint finds the
// window showing something else, the window has painted beneath again (something there changed,
// an exposure) and that is what lies beneath now.
//
// It works in the window's device pixels, on the pixels a paint may touch (its painter's system
// clip): each of them is read and laid at the one place it has in both pictures, so no display
// scale can make two roundings of one rectangle disagree.
class WhatLiesBeneath {
 public:
  // Before the widget paints the window's pixels `clip` (device pixels of the window's picture),
  // where its origin lies at `origin` (logical). While `translucent`, the window paints beneath
  // first anyway. False when nothing is known any more: moved in its window, resized, another
  // picture.
  bool look(const QImage& window, QPoint origin, QSize size, const QRegion& clip, bool translucent);
  // After it painted: what it left on the window there.
  void remember(const QImage& window, const QRegion& clip);
  // Lays what lies beneath onto the window's pixels `clip`, before the widget paints over them.
  void lay(QImage& window, const QRegion& clip) const;
  void forget() { _known = QRegion(); }

  // Whether every pixel of the widget's place on the window is known.
  bool knowsAll() const {
    return !_known.isEmpty() && (QRegion(QRect(QPoint(0, 0), _place.size())) - _known).isEmpty();
  }

 private:
  QImage _beneath;
  QImage _left;
  // The widget's pixels on the window, and those of them known (in the pictures' coordinates).
  QRect _place;
  QRegion _known;
  QSize _windowSize;
};

}  // namespace ferrowyn::ui
