#include "ui/features/vpn/presentation/widgets/boat_water_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferrowyn::ui {
namespace {

constexpr int kLast = BoatWaterModel::kSamples - 1;
// Wave speed squared over the sample spacing squared: 72² / (166 / 64)².
constexpr double kStiffness = 5184.0 / 6.7275390625;
constexpr double kDrag = 1.8;
constexpr double kDampingRate = 0.2;
constexpr double kSternSample = 24.32;
constexpr double kBowSample = 39.68;
constexpr double kHullLength = 39.84;
constexpr double kTiltLimit = 12;
constexpr int kMiddleSample = 32;
constexpr double kFeedbackLimit = 0.4;

// Removes the row's mean. Rows are clamped before this, so removing a large mean could push a
// sample past the limit again; then the whole row is scaled back, which keeps the mean at zero.
void removeMeanWithin(BoatWaterModel::Row& row, double sum, double limit) {
  const double mean = sum / BoatWaterModel::kSamples;
  double peak = 0;
  for (double& value : row) {
    value -= mean;
    peak = std::max(peak, std::abs(value));
  }
  if (peak > limit) {
    const double scale = limit / peak;
    // Rounding may leave the peak a hair above the limit; the clamp takes it back.
    for (double& value : row) value = std::clamp(value * scale, -limit, limit);
  }
}

}  // namespace

int BoatWaterModel::step(double dt) {
  if (!std::isfinite(dt) || dt <= 0) return 0;
  dt = std::min(dt, kMaxStep);
  const int substeps = static_cast<int>(std::ceil(dt / kSubstep));
  const double h = dt / substeps;
  const double damping = std::exp(-kDampingRate * h);
  for (int i = 0; i < substeps; ++i) _substep(h, damping);
  return substeps;
}

void BoatWaterModel::_substep(double h, double damping) {
  for (int j = 0; j <= kLast; ++j) {
    // Mirrored ends: the surface is reflected at both walls.
    const double left = _heights[j == 0 ? 1 : j - 1];
    const double right = _heights[j == kLast ? kLast - 1 : j + 1];
    _accelerations[j] = (left + right - 2 * _heights[j]) * kStiffness - kDrag * _velocities[j];
  }
  double heightSum = 0;
  double velocitySum = 0;
  for (int j = 0; j <= kLast; ++j) {
    _velocities[j] =
        std::clamp(_velocities[j] + _accelerations[j] * h, -kVelocityLimit, kVelocityLimit);
    _heights[j] =
        std::clamp((_heights[j] + _velocities[j] * h) * damping, -kHeightLimit, kHeightLimit);
    heightSum += _heights[j];
    velocitySum += _velocities[j];
  }
  removeMeanWithin(_heights, heightSum, kHeightLimit);

  const double stern = _surfaceAt(kSternSample);
  const double bow = _surfaceAt(kBowSample);
  const double targetTilt = std::clamp(std::atan2(bow - stern, kHullLength) * 180 / std::numbers::pi,
                                       -kTiltLimit, kTiltLimit);
  _boatVelocity += (((stern + bow) / 2 - _boatOffset) * 58 - _boatVelocity * 9) * h;
  _boatOffset += _boatVelocity * h;
  _boatAngularVelocity += ((targetTilt - _boatTilt) * 48 - _boatAngularVelocity * 8) * h;
  _boatTilt += _boatAngularVelocity * h;

  // The hull drags the water under it along. The push is taken out of the row's mean together
  // with the rest, so the water as a whole never drifts.
  const double push = std::clamp((_boatVelocity - _velocities[kMiddleSample]) * 0.12 * h,
                                 -kFeedbackLimit, kFeedbackLimit);
  _velocities[kMiddleSample] += push;
  removeMeanWithin(_velocities, velocitySum + push, kVelocityLimit);
}

double BoatWaterModel::_surfaceAt(double samplePosition) const {
  const double position = std::clamp(samplePosition, 0.0, static_cast<double>(kLast));
  const int left = static_cast<int>(std::floor(position));
  const int right = std::min(left + 1, kLast);
  const double fraction = position - left;
  return _heights[left] + (_heights[right] - _heights[left]) * fraction;
}

void BoatWaterModel::disturb(double position, double amplitude, double width) {
  if (!std::isfinite(position) || !std::isfinite(amplitude) || !std::isfinite(width)) return;
  const double centre = std::clamp(position, 0.0, 1.0) * kLast;
  const double spread = std::max(width * kSamples, 1.0);
  const double push = std::clamp(amplitude, -100.0, 100.0);
  for (int i = 0; i <= kLast; ++i) {
    const double distance = (i - centre) / spread;
    _velocities[i] = std::clamp(_velocities[i] + push * std::exp(-2 * distance * distance),
                                -kVelocityLimit, kVelocityLimit);
  }
}

void BoatWaterModel::reset() {
  _heights.fill(0);
  _velocities.fill(0);
  _boatOffset = 0;
  _boatVelocity = 0;
  _boatTilt = 0;
  _boatAngularVelocity = 0;
}

std::shared_ptr<const BoatWaterSnapshot> BoatWaterModel::snapshot() const {
  return std::make_shared<const BoatWaterSnapshot>(_heights, _boatOffset, _boatTilt);
}

}  // namespace ferrowyn::ui
