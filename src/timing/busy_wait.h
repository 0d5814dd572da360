// The calibrated busy-wait: a fixed loop whose round time is measured once at start-up and then used to
// turn microsecond delays into round counts.
#pragma once

#include <cstdint>

namespace zembrix {

// Spins count rounds; 0 or less returns at once. No sleep, no yield, no stop check. The calibration in
// MeasureLoopTime runs this very function, so the measured round time holds for every later wait.
void BusyWait(std::int32_t count);

// round(delay_us / loop_time_us), halves to even. Throws std::out_of_range ("Range check error") when the
// result does not fit a signed 32-bit integer (a loop time of 0 included).
std::int32_t DelayToRounds(double delay_us, double loop_time_us);

}  // namespace zembrix
