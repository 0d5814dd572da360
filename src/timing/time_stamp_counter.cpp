// Counter reads. Kept out of line so that every caller pays the same cost for a read.
#include "timing/time_stamp_counter.h"

#include <time.h>

#include <chrono>

#if defined(__x86_64__) || defined(_M_X64)
#include <x86intrin.h>
#endif

namespace zembrix {

std::uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(_M_X64)
  return __rdtsc();
#else
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
#endif
}

std::int64_t ReadPerformanceCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::int64_t PerformanceCounterFrequency() {
  return 1'000'000'000;
}

}  // namespace zembrix
