// The performance counter test's measurement and its output texts.
#include "timing/performance_test.h"

#include <charconv>
#include <chrono>
#include <clocale>
#include <thread>

#include "image/integer_text.h"
#include "timing/busy_wait.h"
#include "timing/scheduling_priority.h"
#include "timing/time_stamp_counter.h"

namespace zembrix {

std::int32_t ParseLoopCount(std::string_view text) {
  if (!text.empty() && text.front() == '$') return ConvertHexadecimal(text.substr(1));
  return ConvertDecimal(text);
}

PerformanceReadings TakePerformanceReadings(std::int32_t loop_count) {
  PerformanceReadings r;
  r.frequency = PerformanceCounterFrequency();
  RealTimeSection real_time;
  r.start_count = ReadPerformanceCounter();
  r.end_count = ReadPerformanceCounter();
  r.overhead = static_cast<std::int32_t>(r.end_count - r.start_count);
  r.start_count = ReadPerformanceCounter();
  BusyWait(loop_count);
  r.end_count = ReadPerformanceCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  r.t0 = ReadTimeStampCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  r.t1 = ReadTimeStampCounter();
  r.t2 = ReadTimeStampCounter();
  BusyWait(loop_count);
  r.t3 = ReadTimeStampCounter();
  return r;
}

std::string FormatFixed3(double value, char decimal_point) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    if (c == '.') c = decimal_point;
  }
  return text;
}

char LocaleDecimalPoint() {
  const std::lconv* conv = std::localeconv();
  return conv && conv->decimal_point && conv->decimal_point[0] ? conv->decimal_point[0] : '.';
}

PerformanceTexts FormatPerformanceReadings(const PerformanceReadings& r, char decimal_point) {
  PerformanceTexts texts;
  const double f = static_cast<double>(static_cast<std::int64_t>(r.t1 - r.t0)) / 0.5;
  const std::int64_t cycles_scaled = static_cast<std::int64_t>(r.t3 - r.t2) * 1'000'000;
  const std::int64_t counts_scaled = ((r.end_count - r.start_count) - r.overhead) * 1'000'000;
  texts.current_frequency = std::to_string(r.frequency);
  texts.start_value = std::to_string(r.start_count);
  texts.end_value = std::to_string(r.end_count);
  texts.time_method1 =
      FormatFixed3(static_cast<double>(counts_scaled) / static_cast<double>(r.frequency), decimal_point);
  texts.time_method2 = FormatFixed3(static_cast<double>(cycles_scaled) / f, decimal_point);
  texts.cpu_speed = FormatFixed3(f / 1'000'000, decimal_point);
  return texts;
}

PerformanceTexts FormatPerformanceReadings(const PerformanceReadings& readings) {
  return FormatPerformanceReadings(readings, LocaleDecimalPoint());
}

}  // namespace zembrix
