// The busy-wait and the conversion of delays into rounds.
#include "timing/busy_wait.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace zembrix {
namespace {

TEST(BusyWait, CountsOfZeroOrLessReturnAtOnce) {
  // A loop that started counting down from a negative count would run some four billion rounds.
  for (std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) BusyWait(count);
  BusyWait(1);
  BusyWait(100000);
}

TEST(DelayToRounds, RoundsToNearestWithHalvesToEven) {
  struct Case {
    double delay_us, loop_time_us;
    std::int32_t rounds;
  };
  const Case cases[] = {
      {10, 0.012, 833}, {10, 0.008, 1250}, {10, 20, 0},  // 0.5 goes to the even 0
      {10, 25, 0},      {15, 10, 2},       {25, 10, 2},  // 1.5 -> 2 and 2.5 -> 2
      {35, 10, 4},      {10, 4, 2},        {0, 0.01, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DelayToRounds(c.delay_us, c.loop_time_us), c.rounds) << c.delay_us << " / " << c.loop_time_us;
  }
}

TEST(DelayToRounds, ResultsOutsideSigned32BitsAreRangeErrors) {
  // A loop time of 0 (never measured) must not turn into a garbage count.
  for (double loop_time : {0.0, 1e-9}) {
    try {
      DelayToRounds(10, loop_time);
      ADD_FAILURE() << loop_time;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "Range check error");
    }
  }
  EXPECT_EQ(DelayToRounds(2147483647.0, 1.0), 2147483647);
}

}  // namespace
}  // namespace zembrix
