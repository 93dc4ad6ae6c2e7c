/*
 * Easing functions in closed form, and a cubic Bézier solved numerically for its parameter.
 */
#include "ui/core/animation/curves.h"

#include <algorithm>
#include <cmath>

namespace ferrowyn::ui {

namespace curves {
double linear(double t) { return t; }
double easeInCubic(double t) { return t * t * t; }
double easeOutCubic(double t) {
  const double u = 1.0 - t;
  return 1.0 - u * u * u;
}
double easeInOutCubic(double t) {
  if (t < 0.5) return 4.0 * t * t * t;
  // For t = 0.75, u is 0.5 and the result 1 - 0.125 / 2 = 0.9375.
  const double u = -2.0 * t + 2.0;
  return 1.0 - u * u * u / 2.0;
}
}  // namespace curves

CubicBezierCurve::CubicBezierCurve(double x1, double y1, double x2, double y2)
    : _x1(x1), _y1(y1), _x2(x2), _y2(y2) {}

double CubicBezierCurve::operator()(double t) const {
  if (t <= 0.0) return 0.0;
  if (t >= 1.0) return 1.0;
  // One coordinate of the curve at parameter m; the end points 0 and 1 leave no term for the first
  // and a bare m³ for the last.
  const auto at = [](double a, double b, double m) {
    const double u = 1.0 - m;
    return 3.0 * a * u * u * m + 3.0 * b * u * m * m + m * m * m;
  };
  // x(m) rises monotonically for control x in 0..1: find m with x(m) = t by bisection.
  double low = 0.0, high = 1.0;
  // Forty halvings narrow m to 2^-40, about 1e-12.
  for (int i = 0; i < 40; ++i) {
    const double mid = (low + high) / 2.0;
    (at(_x1, _x2, mid) < t ? low : high) = mid;
  }
  return at(_y1, _y2, (low + high) / 2.0);
}

}  // namespace ferrowyn::ui
