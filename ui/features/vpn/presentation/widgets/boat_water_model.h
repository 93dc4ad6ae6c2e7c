#pragma once

#include <array>
#include <memory>

namespace ferrowyn::ui {

// One frame's copy of the water and the boat, shared by the painter that draws it. Painters
// compare snapshots by identity, so each frame makes a new one.
class BoatWaterSnapshot {
 public:
  static constexpr int kSamples = 65;
  using Row = std::array<double, kSamples>;

  BoatWaterSnapshot(const Row& heights, double boatOffset, double boatTilt)
      : _heights(heights), _boatOffset(boatOffset), _boatTilt(boatTilt) {}

  // Surface displacement per sample, positive downwards, in design units.
  const Row& heights() const { return _heights; }
  double boatOffset() const { return _boatOffset; }
  // Degrees, positive when the bow sits lower than the stern.
  double boatTilt() const { return _boatTilt; }

 private:
  Row _heights;
  double _boatOffset;
  double _boatTilt;
};

// The orb's water: a row of 65 surface samples across the 166-unit wide water, integrated as a
// damped wave, with a boat that heaves with the mean of the surface under it, tilts with its slope
// and pushes back on the middle sample. Pure arithmetic on fixed rows; no allocation per step.
class BoatWaterModel {
 public:
  static constexpr int kSamples = BoatWaterSnapshot::kSamples;
  static constexpr double kMaxStep = 0.064;
  static constexpr double kSubstep = 0.006;
  static constexpr double kHeightLimit = 11;
  static constexpr double kVelocityLimit = 120;
  static constexpr double kDefaultWidth = 0.08;
  using Row = BoatWaterSnapshot::Row;

  // Advances by dt seconds (capped at kMaxStep) in substeps of at most kSubstep. Gives the number
  // of substeps run: 0 for a dt that is not a finite positive number.
  int step(double dt);
  // Pushes the surface's velocity with a bell of the given amplitude centred at `position` (0..1
  // of the width) and `width` (a fraction of the width). Non-finite input is ignored.
  void disturb(double position, double amplitude, double width = kDefaultWidth);
  void reset();
  std::shared_ptr<const BoatWaterSnapshot> snapshot() const;

  const Row& heights() const { return _heights; }
  const Row& velocities() const { return _velocities; }
  double boatOffset() const { return _boatOffset; }
  double boatVelocity() const { return _boatVelocity; }
  double boatTilt() const { return _boatTilt; }
  double boatAngularVelocity() const { return _boatAngularVelocity; }

 private:
  void _substep(double h, double damping);
  double _surfaceAt(double samplePosition) const;

  Row _heights{};
  Row _velocities{};
  Row _accelerations{};
  double _boatOffset = 0;
  double _boatVelocity = 0;
  double _boatTilt = 0;
  double _boatAngularVelocity = 0;
};

}  // namespace ferrowyn::ui
