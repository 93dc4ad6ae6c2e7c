#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QSize>

#include "ui/shared/background/shanshui_wash.h"

// What of the ink landscape depends only on the canvas: the sky, ridges, mist, water, shore,
// trees and reflection, laid and blurred into one opaque picture per clarity. Pure functions on
// QImage: any thread may call them.
namespace ferrowyn::ui::shanshui {

// The washes that do not change with the clarity, shared by the pale and the clear picture.
struct StillWashes {
  Wash mist;
  Wash trees;
  Wash reflection;
};

StillWashes stillWashes(QSize size, qreal dpr);

// The still picture at clarity c, in device pixels (its device pixel ratio set to dpr).
QImage stillPicture(QSize size, qreal dpr, double c, const StillWashes& washes);

// The sky's gradient over a canvas of height h, at clarity c. At c = 0 it is the bare paper
// that shows before the still pictures exist.
QLinearGradient skyGradient(double h, double c);

}  // namespace ferrowyn::ui::shanshui
