// The processor's cycle counter, and the operating system's high-resolution counter with its frequency.
#pragma once

#include <cstdint>

namespace zembrix {

// Cycles since the processor's reset (rdtsc on x86-64); elsewhere steady-clock nanoseconds, which serve the
// same purpose because every user divides by a frequency measured against a sleep.
std::uint64_t ReadTimeStampCounter();

// The high-resolution counter the performance test times with (monotonic nanoseconds) and its counts per
// second.
std::int64_t ReadPerformanceCounter();
std::int64_t PerformanceCounterFrequency();

}  // namespace zembrix
