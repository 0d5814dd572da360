// Measuring the busy-wait round time, and the process-wide LoopTimeUs value.
#include "timing/loop_time.h"

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "timing/busy_wait.h"
#include "timing/scheduling_priority.h"
#include "timing/time_stamp_counter.h"

namespace zembrix {

namespace {

constexpr std::int32_t kCalibrationRounds = 10000;

struct LoopTimeState {
  std::mutex mutex;
  std::optional<double> value;
  std::shared_future<double> pending;
};

LoopTimeState& State() {
  static LoopTimeState state;
  return state;
}

// Starts the measurement if needed; returns the future to wait on, or nothing when a value is known.
std::optional<std::shared_future<double>> PendingMeasurement() {
  LoopTimeState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.value) return std::nullopt;
  if (!state.pending.valid()) state.pending = std::async(std::launch::async, MeasureLoopTime).share();
  return state.pending;
}

}  // namespace

double LoopTimeFromReadings(std::uint64_t t0, std::uint64_t t1, std::uint64_t t2, std::uint64_t t3) {
  const double frequency = static_cast<double>(static_cast<std::int64_t>(t1 - t0)) / 0.5;
  const std::int64_t scaled = static_cast<std::int64_t>(t3 - t2) * 1'000'000;
  return static_cast<double>(scaled) / (kCalibrationRounds * frequency);
}

double MeasureLoopTime() {
  std::uint64_t t0, t1, t2, t3;
  {
    RealTimeSection real_time;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t0 = ReadTimeStampCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    t1 = ReadTimeStampCounter();
    t2 = ReadTimeStampCounter();
    BusyWait(kCalibrationRounds);
    t3 = ReadTimeStampCounter();
  }
  return LoopTimeFromReadings(t0, t1, t2, t3);
}

void StartLoopTimeMeasurement() {
  (void)PendingMeasurement();
}

double LoopTimeUs() {
  std::optional<std::shared_future<double>> pending = PendingMeasurement();
  const double measured = pending ? pending->get() : 0.0;
  LoopTimeState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.value) state.value = measured;
  return *state.value;
}

void SetLoopTimeUs(double microseconds_per_round) {
  LoopTimeState& state = State();
  std::lock_guard lock(state.mutex);
  state.value = microseconds_per_round;
}

}  // namespace zembrix
