// The performance counter test without its window: one measurement of the busy-wait loop timed with the
// system's high-resolution counter and with the processor's counter, and the six texts the window shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zembrix {

struct PerformanceReadings {
  std::int64_t frequency = 0;                    // FFrequency: high-resolution counts per second
  std::int64_t start_count = 0;                  // FStartCount
  std::int64_t end_count = 0;                    // FEndCount
  std::int32_t overhead = 0;                     // cost of one counter read, in counts
  std::uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;  // processor counter around the 500 ms sleep and the loop
};

// The window's output fields, in the order edCurFr, edStart, edEnd, edTime, edTime2, edCPUspeed.
struct PerformanceTexts {
  std::string current_frequency;
  std::string start_value;
  std::string end_value;
  std::string time_method1;
  std::string time_method2;
  std::string cpu_speed;
};

// The loop count field's text as the conversion reads it (decimal, or hexadecimal after "$"); throws
// EConvertError with "'<text>' is not a valid integer value".
std::int32_t ParseLoopCount(std::string_view text);

// Runs the measurement for loop_count rounds (nothing is looped for 0 or less) at real-time priority where
// allowed, restoring the caller's priority. Blocks for about 510 ms plus two runs of the loop.
PerformanceReadings TakePerformanceReadings(std::int32_t loop_count);

// The six texts: the three counters as plain decimals, then
//   time 1 = ((end - start) - overhead) * 1000000 / frequency,
//   time 2 = (t3 - t2) * 1000000 / f,  cpu = f / 1000000,  with f = (t1 - t0) / 0.5,
// each "%.3f" with decimal_point as the separator (the user's locale by default).
PerformanceTexts FormatPerformanceReadings(const PerformanceReadings& readings, char decimal_point);
PerformanceTexts FormatPerformanceReadings(const PerformanceReadings& readings);

// "%.3f" with the given decimal separator and no grouping.
std::string FormatFixed3(double value, char decimal_point);
// The decimal separator of the current C locale (the user's, once the program has set it).
char LocaleDecimalPoint();

}  // namespace zembrix
