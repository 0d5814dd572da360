// The performance counter test's arithmetic and texts.
#include "timing/performance_test.h"

#include <gtest/gtest.h>

#include "image/conversion_errors.h"
#include "timing/scheduling_priority.h"

namespace zembrix {
namespace {

// Counts tick at 1 ns and the half second from t0 to t1 spans 250,000,000 cycles, so a cycle lasts
// 2 ns. The two timing methods deliberately disagree (0.950 against 2.000 us), which shows up any
// mix-up of their inputs.
PerformanceReadings FiveHundredMegahertz() {
  PerformanceReadings r;
  r.frequency = 1'000'000'000;
  r.start_count = 100;
  r.end_count = 1100;
  r.overhead = 50;
  r.t0 = 1000;
  r.t1 = 1000 + 250'000'000;  // half a second at 500 MHz
  r.t2 = r.t1;
  r.t3 = r.t2 + 1000;
  return r;
}

TEST(PerformanceTest, FormatsTheSixFields) {
  const PerformanceTexts texts = FormatPerformanceReadings(FiveHundredMegahertz(), '.');
  EXPECT_EQ(texts.current_frequency, "1000000000");
  EXPECT_EQ(texts.start_value, "100");
  EXPECT_EQ(texts.end_value, "1100");
  EXPECT_EQ(texts.time_method1, "0.950");  // (1000 - 50) counts of 1 ns
  EXPECT_EQ(texts.time_method2, "2.000");  // 1000 cycles at 500 MHz
  EXPECT_EQ(texts.cpu_speed, "500.000");
}

TEST(PerformanceTest, UsesTheLocaleSeparatorAndMayGoNegativeForAnEmptyLoop) {
  PerformanceReadings r = FiveHundredMegahertz();
  // 40 counts less the overhead of 50 leaves -10 counts of 1 ns, hence -0.010 us; the result is
  // not clamped to zero.
  r.end_count = r.start_count + 40;  // less than one counter read: the overhead wins
  // Equal readings give exactly zero because the overhead is taken off the first method only.
  r.t3 = r.t2;
  const PerformanceTexts texts = FormatPerformanceReadings(r, ',');
  EXPECT_EQ(texts.time_method1, "-0,010");
  EXPECT_EQ(texts.time_method2, "0,000");
  EXPECT_EQ(texts.cpu_speed, "500,000");
  EXPECT_EQ(FormatFixed3(1234567.25, '.'), "1234567.250");  // no grouping
}

TEST(PerformanceTest, ParsesTheLoopCountAsTheConversionDoes) {
  EXPECT_EQ(ParseLoopCount("1000"), 1000);
  EXPECT_EQ(ParseLoopCount("-3"), -3);
  // A leading dollar sign marks hexadecimal, so the digits 10 mean 16.
  EXPECT_EQ(ParseLoopCount("$10"), 16);
  for (const char* bad : {"", "12a", "1 000"}) {
    try {
      ParseLoopCount(bad);
      // Reached only when nothing was thrown; the failure is non-fatal, so the remaining strings
      // are still tried.
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

TEST(PerformanceTest, AMeasurementOfZeroRoundsFillsEveryFieldAndRestoresThePriority) {
  const SchedulingState before = CurrentScheduling();
  const PerformanceReadings r = TakePerformanceReadings(0);
  EXPECT_EQ(CurrentScheduling(), before);
  EXPECT_EQ(r.frequency, 1'000'000'000);
  // Equality is allowed because an empty loop may finish within one counter tick.
  EXPECT_GE(r.end_count, r.start_count);
  EXPECT_GT(r.t1, r.t0);
  const PerformanceTexts texts = FormatPerformanceReadings(r, '.');
  EXPECT_FALSE(texts.cpu_speed.empty());
  EXPECT_GT(std::stod(texts.cpu_speed), 1.0);  // MHz (or, without a cycle counter, the steady clock's rate)
}

}  // namespace
}  // namespace zembrix
