// The one busy-wait loop of the program. Its index and remaining count are volatile so that the loop stays
// a loop of memory increments under any optimisation, and it is never inlined, so the calibration and the
// waits run the same instructions.
#include "timing/busy_wait.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zembrix {

__attribute__((noinline)) void BusyWait(std::int32_t count) {
  if (count <= 0) return;
  volatile std::int32_t index = 1;
  volatile std::int32_t remaining = count;
  do {
    index = index + 1;
    remaining = remaining - 1;
  } while (remaining != 0);
}

std::int32_t DelayToRounds(double delay_us, double loop_time_us) {
  const double rounds = delay_us / loop_time_us;
  if (!std::isfinite(rounds) || rounds < std::numeric_limits<std::int32_t>::min() - 0.5 ||
      rounds >= std::numeric_limits<std::int32_t>::max() + 0.5) {
    throw std::out_of_range("Range check error");
  }
  // nearbyint rounds halves to even in the default rounding mode, which the program never changes.
  return static_cast<std::int32_t>(std::nearbyint(rounds));
}

}  // namespace zembrix
