/*
 * Converts colours between sRGB and CIE L*a*b* to hold a hue while the lightness varies.
 * fromColor() goes through linear RGB and XYZ, then keeps the hue angle and chroma and drops the
 * lightness. tone() runs the same path backwards with the lightness asked for, lowering the chroma
 * where the screen colour space cannot show it. Gamma and 8-bit rounding come last, in toColor().
 */
#include "ui/shared/theme/tonal_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ferrowyn::ui {
namespace {

// sRGB with the D65 white point.
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
// The white point must match the matrices below: dividing by it gives white equal x, y and z, and
// so no chroma.
constexpr double kWhiteZ = 1.08883;

double toLinear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
double fromLinear(double channel) {
  return channel <= 0.0031308 ? channel * 12.92 : 1.055 * std::pow(channel, 1.0 / 2.4) - 0.055;
}
// A cube root with a straight line near black, where the root would become too steep. The two meet
// at t = e, both giving 24 / 116.
double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double k = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}
// The cube is compared, not f, because the limit e is a value of t.
double labFInverse(double f) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double k = 24389.0 / 27.0;
  const double cube = f * f * f;
  return cube > e ? cube : (116.0 * f - 16.0) / k;
}

// Linear sRGB of a CIE L*a*b* colour; may lie outside 0..1.
std::array<double, 3> labToLinearRgb(double l, double a, double b) {
  // For L* 50 this is 66 / 116 = 0.569, which cubed gives a luminance of about 0.184.
  const double fy = (l + 16.0) / 116.0;
  const double x = kWhiteX * labFInverse(fy + a / 500.0);
  const double y = kWhiteY * labFInverse(fy);
  const double z = kWhiteZ * labFInverse(fy - b / 200.0);
  return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
          -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
          0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

// The small tolerance keeps rounding in the matrices from rejecting colours on the very edge, such
// as white; toColor() clamps the excess away.
bool inGamut(const std::array<double, 3>& rgb) {
  return std::all_of(rgb.begin(), rgb.end(), [](double c) { return c >= -1e-4 && c <= 1.0001; });
}

QColor toColor(const std::array<double, 3>& linear) {
  const auto channel = [](double c) {
    return static_cast<int>(std::lround(std::clamp(fromLinear(std::clamp(c, 0.0, 1.0)), 0.0, 1.0) * 255.0));
  };
  return QColor(channel(linear[0]), channel(linear[1]), channel(linear[2]));
}

}  // namespace

TonalPalette TonalPalette::fromColor(QColor color) {
  const double r = toLinear(color.redF());
  const double g = toLinear(color.greenF());
  const double b = toLinear(color.blueF());
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
  const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ;
  const double la = 500.0 * (labF(x) - labF(y));
  const double lb = 200.0 * (labF(y) - labF(z));
  double hue = std::atan2(lb, la) * 180.0 / std::numbers::pi;
  // atan2 returns -180 to 180, so -90 becomes 270.
  if (hue < 0) hue += 360.0;
  return TonalPalette(hue, std::hypot(la, lb));
}

QColor TonalPalette::tone(double tone) const {
  const double l = std::clamp(tone, 0.0, 100.0);
  const double radians = _hue * std::numbers::pi / 180.0;
  const auto at = [&](double chroma) {
    return labToLinearRgb(l, chroma * std::cos(radians), chroma * std::sin(radians));
  };
  if (inGamut(at(_chroma))) return toColor(at(_chroma));
  // Halves the range between a chroma that fits and one that does not. Chroma 0 is a grey and
  // fits, so low is a valid start, and 30 halvings shrink even a range of 84 below a
  // ten-millionth.
  double low = 0.0;
  double high = _chroma;
  for (int i = 0; i < 30; ++i) {
    const double mid = (low + high) / 2.0;
    (inGamut(at(mid)) ? low : high) = mid;
  }
  // low is the side that passed the gamut test; high may still lie outside.
  return toColor(at(low));
}

}  // namespace ferrowyn::ui
