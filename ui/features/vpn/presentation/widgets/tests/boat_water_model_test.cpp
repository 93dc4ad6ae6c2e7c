/*
 * Checks a one-dimensional water surface with a boat on it through its public interface: time
 * steps, pushes on the water, snapshots and reset. A push changes only velocities, and a later
 * step turns them into heights and boat motion, so tests about motion disturb first and step
 * afterwards. Many cases start from the same rippled model and compare the whole state exactly,
 * which works because equal calls give equal results. The rest compare single samples with worked
 * values or watch limits over long runs.
 */
#include "ui/features/vpn/presentation/widgets/boat_water_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace ferrowyn::ui {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The 0.0 start value makes the sum run in double; an integer 0 would truncate after each
// addition.
double mean(const BoatWaterModel::Row& row) {
  return std::accumulate(row.begin(), row.end(), 0.0) / row.size();
}

// Compares exactly, with no tolerance. A NaN in either state makes the result false, even against
// a copy of itself.
bool sameState(const BoatWaterModel& a, const BoatWaterModel& b) {
  return a.heights() == b.heights() && a.velocities() == b.velocities() &&
         a.boatOffset() == b.boatOffset() && a.boatVelocity() == b.boatVelocity() &&
         a.boatTilt() == b.boatTilt() && a.boatAngularVelocity() == b.boatAngularVelocity();
}

// Gives a state already in motion, since a flat model could not show whether a step or a rejected
// call left it alone.
BoatWaterModel rippled() {
  BoatWaterModel model;
  model.disturb(0.3, 40);
  model.step(0.05);
  return model;
}

struct StepCase {
  double dt;
  int substeps;
};

TEST(BoatWaterModelTest, StepSplitsIntoSubstepsOfAtMostSixMilliseconds) {
  // The count is the step, cut to 0.064 s, divided by 0.006 and rounded up: 0.04 gives 6.67, so 7,
  // and 0.2 gives 10.67, so 11. Infinity is refused with 0 substeps, not cut like a long stall.
  const StepCase cases[] = {
      {0.04, 7},  {0.032, 6}, {0.064, 11}, {0.2, 11}, {5.0, 11}, {0.006, 1},
      {0.001, 1}, {0.0061, 2}, {0.0, 0},   {-0.01, 0}, {kNaN, 0}, {kInf, 0},
      {-kInf, 0},
  };
  for (const auto& c : cases) {
    BoatWaterModel model = rippled();
    const BoatWaterModel before = model;
    EXPECT_EQ(model.step(c.dt), c.substeps) << "dt " << c.dt;
    EXPECT_EQ(sameState(model, before), c.substeps == 0) << "dt " << c.dt;
  }
}

TEST(BoatWaterModelTest, AStallIsCutToTheLongestStep) {
  BoatWaterModel stalled = rippled();
  BoatWaterModel capped = rippled();
  stalled.step(0.2);
  capped.step(0.064);
  EXPECT_TRUE(sameState(stalled, capped));

  // 0.04 s in seven equal substeps, not six of 0.006 and a short one.
  BoatWaterModel once = rippled();
  BoatWaterModel inSevenths = rippled();
  once.step(0.04);
  // Each call passes about 0.0057 s, under the 0.006 limit, so it makes exactly one substep.
  for (int i = 0; i < 7; ++i) inSevenths.step(0.04 / 7);
  for (int i = 0; i < BoatWaterModel::kSamples; ++i)
    EXPECT_NEAR(once.heights()[i], inSevenths.heights()[i], 1e-12) << i;
}

struct DisturbCase {
  const char* what;
  double position, amplitude, width;
  int sample;
  double velocity;
};

TEST(BoatWaterModelTest, DisturbPushesABellOfClampedAmplitude) {
  // Position times 64 gives the centre sample, and a sample d away gets amplitude * exp(-2 * (d /
  // width)^2), with width in samples. Sample 37 lies 5 from the centre at 32, so it gets about
  // 0.157 of 30, or 4.7.
  const DisturbCase cases[] = {
      {"centre gets the full amplitude", 0.5, 30, 0.08, 32, 30},
      {"default width spreads over 5.2 samples", 0.5, 30, 0.08, 37,
       30 * std::exp(-2 * (5 / 5.2) * (5 / 5.2))},
      {"amplitude capped at 100", 0.5, 1000, 0.08, 32, 100},
      {"negative amplitude capped at -100", 0.5, -1000, 0.08, 32, -100},
      {"position below 0 is the left wall", -3, 50, 0.08, 0, 50},
      {"position above 1 is the right wall", 7, 50, 0.08, 64, 50},
      {"width below one sample is one sample", 0.5, 50, 0, 33, 50 * std::exp(-2.0)},
      {"negative width is one sample", 0.5, 50, -4, 33, 50 * std::exp(-2.0)},
      {"0.25 centres on sample 16", 0.25, 20, 0.08, 16, 20},
  };
  for (const auto& c : cases) {
    BoatWaterModel model;
    model.disturb(c.position, c.amplitude, c.width);
    EXPECT_DOUBLE_EQ(model.velocities()[c.sample], c.velocity) << c.what;
    // The push must not move the surface itself; heights follow only when the model steps.
    EXPECT_EQ(model.heights(), BoatWaterModel::Row{}) << c.what;
  }
}

TEST(BoatWaterModelTest, DisturbKeepsVelocitiesWithinTheirLimit) {
  BoatWaterModel model;
  model.disturb(0.5, 100);
  model.disturb(0.5, 100);
  EXPECT_EQ(model.velocities()[32], 120);
  // From 120 the three pushes lead to 20, -80 and -180, the last held at -120; two would not reach
  // the lower limit.
  model.disturb(0.5, -100);
  model.disturb(0.5, -100);
  model.disturb(0.5, -100);
  EXPECT_EQ(model.velocities()[32], -120);
}

TEST(BoatWaterModelTest, NonFiniteDisturbanceChangesNothing) {
  const double values[] = {kNaN, kInf, -kInf};
  for (double bad : values) {
    // Spoils one argument at a time and keeps the other two valid, so each must be checked on its
    // own.
    for (int argument = 0; argument < 3; ++argument) {
      BoatWaterModel model = rippled();
      const BoatWaterModel before = model;
      model.disturb(argument == 0 ? bad : 0.5, argument == 1 ? bad : 40,
                    argument == 2 ? bad : 0.08);
      EXPECT_TRUE(sameState(model, before)) << "argument " << argument << " = " << bad;
    }
  }
}

// Hard, saturating disturbances at random places and strengths, random frame lengths: after every
// single substep the surface stays in bounds and neither row drifts.
TEST(BoatWaterModelTest, LongRandomRunKeepsBoundsAndZeroMeansAfterEverySubstep) {
  BoatWaterModel model;
  std::mt19937 random(20261216);
  std::uniform_real_distribution<double> unit(0, 1);
  double peakHeight = 0;
  for (int frame = 0; frame < 20000; ++frame) {
    if (frame % 3 == 0) {
      // Positions run from -0.2 to 1.2 and amplitudes from -200 to 200, beyond the accepted ranges
      // on both sides, so the clamping takes part too.
      model.disturb(unit(random) * 1.4 - 0.2, unit(random) * 400 - 200, unit(random) * 0.3);
    }
    // Never longer than one substep, so the checks below see the state after each one and not only
    // after a group.
    const double dt = 0.0002 + unit(random) * (BoatWaterModel::kSubstep - 0.0002);
    ASSERT_EQ(model.step(dt), 1);
    for (int i = 0; i < BoatWaterModel::kSamples; ++i) {
      ASSERT_LE(std::abs(model.heights()[i]), BoatWaterModel::kHeightLimit) << frame;
      ASSERT_LE(std::abs(model.velocities()[i]), BoatWaterModel::kVelocityLimit) << frame;
      peakHeight = std::max(peakHeight, std::abs(model.heights()[i]));
    }
    ASSERT_NEAR(mean(model.heights()), 0, 1e-9) << frame;
    ASSERT_NEAR(mean(model.velocities()), 0, 1e-9) << frame;
    ASSERT_TRUE(std::isfinite(model.boatOffset()) && std::isfinite(model.boatTilt())) << frame;
  }
  EXPECT_GT(peakHeight, 10);  // the run did press against the limit
}

TEST(BoatWaterModelTest, ARippleDiesDownAndTheBoatSettlesLevel) {
  BoatWaterModel model;
  model.disturb(0.62, 60, 0.05);  // the water under the bow sinks first
  double largestTilt = 0;
  for (int frame = 0; frame < 8; ++frame) {
    model.step(0.016);
    largestTilt = std::max(largestTilt, model.boatTilt());
  }
  EXPECT_GT(largestTilt, 0.5);  // bow lower than stern: positive tilt

  // Each step stays below the 0.064 s cut, so the full 40 s of model time count.
  for (int frame = 0; frame < 1000; ++frame) model.step(0.04);
  for (double height : model.heights()) EXPECT_LT(std::abs(height), 0.05);
  EXPECT_LT(std::abs(model.boatOffset()), 0.05);
  EXPECT_LT(std::abs(model.boatTilt()), 0.05);
}

TEST(BoatWaterModelTest, SnapshotIsACopyAndResetFlattensEverything) {
  BoatWaterModel model = rippled();
  const auto snapshot = model.snapshot();
  EXPECT_EQ(snapshot->heights(), model.heights());
  EXPECT_EQ(snapshot->boatOffset(), model.boatOffset());
  EXPECT_EQ(snapshot->boatTilt(), model.boatTilt());
  // Plain auto takes a copy of the row, so the later comparison is not the snapshot against
  // itself.
  const auto frozen = snapshot->heights();

  model.step(0.04);
  EXPECT_EQ(snapshot->heights(), frozen);
  // Compares the pointers, not the rows: a step must lead to a new snapshot object.
  EXPECT_NE(model.snapshot(), snapshot);

  model.reset();
  EXPECT_TRUE(sameState(model, BoatWaterModel{}));
  EXPECT_EQ(model.snapshot()->heights(), BoatWaterModel::Row{});
}

}  // namespace
}  // namespace ferrowyn::ui
