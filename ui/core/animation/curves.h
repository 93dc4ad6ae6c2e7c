#pragma once

#include <functional>

namespace ferrowyn::ui {

// An easing curve: maps progress 0..1 to a shaped value with f(0) = 0 and f(1) = 1.
using Curve = std::function<double(double t)>;

namespace curves {
double linear(double t);
double easeInCubic(double t);     // t³
double easeOutCubic(double t);    // 1 - (1 - t)³
double easeInOutCubic(double t);  // 4t³ below one half, mirrored above
}  // namespace curves

// The CSS-style cubic Bézier from (0, 0) to (1, 1) through (x1, y1) and (x2, y2), for curves
// given by their control points (the standard "ease-out" is (0, 0, 0.58, 1)).
class CubicBezierCurve {
 public:
  CubicBezierCurve(double x1, double y1, double x2, double y2);
  double operator()(double t) const;

 private:
  double _x1, _y1, _x2, _y2;
};

}  // namespace ferrowyn::ui
