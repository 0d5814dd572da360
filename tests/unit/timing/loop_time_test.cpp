// Measuring the round time: the arithmetic on counter readings, the measurement itself, and LoopTimeUs.
#include "timing/loop_time.h"

#include <gtest/gtest.h>

#include "timing/scheduling_priority.h"

namespace zembrix {
namespace {

TEST(LoopTimeFromReadings, DividesTheLoopCyclesByTheCalibratedFrequency) {
  // 1e9 cycles in the half second: 2 GHz; 20000 cycles for 10000 rounds: 1 ns a round.
  EXPECT_DOUBLE_EQ(LoopTimeFromReadings(5, 5 + 1'000'000'000, 10, 10 + 20'000), 0.001);
  // Counters that wrap between two readings still give the right differences.
  const std::uint64_t near_end = ~std::uint64_t{0} - 100;
  EXPECT_DOUBLE_EQ(LoopTimeFromReadings(near_end, near_end + 500'000'000, near_end, near_end + 50'000),
                   0.005);
}

TEST(MeasureLoopTime, GivesAPlausibleRoundTimeAndRestoresThePriority) {
  const SchedulingState before = CurrentScheduling();
  const double us = MeasureLoopTime();
  EXPECT_EQ(CurrentScheduling(), before);
  // A round is a few processor cycles: well above a picosecond and below a microsecond on any host that
  // builds this (sanitizers included).
  EXPECT_GT(us, 1e-6);
  EXPECT_LT(us, 1.0);
}

TEST(LoopTimeUs, WaitsForTheStartUpMeasurementAndKeepsASetValue) {
  StartLoopTimeMeasurement();
  const double measured = LoopTimeUs();
  EXPECT_GT(measured, 0.0);
  EXPECT_EQ(LoopTimeUs(), measured);  // measured once per run
  SetLoopTimeUs(0.012);
  EXPECT_EQ(LoopTimeUs(), 0.012);
}

}  // namespace
}  // namespace zembrix
