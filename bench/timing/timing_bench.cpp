// How well the calibrated busy-wait keeps its promise: the round time is measured once (as at start-up),
// a 10 us delay is turned into rounds, and the waits are timed against the steady clock. Reported as the
// mean wait and its error in percent of the 10 us asked for; also the cost of a counter read.
#include <benchmark/benchmark.h>

#include <chrono>

#include "timing/busy_wait.h"
#include "timing/loop_time.h"
#include "timing/time_stamp_counter.h"

namespace zembrix {
namespace {

void BM_BusyWait10us(benchmark::State& state) {
  const double loop_time_us = LoopTimeUs();
  const std::int32_t rounds = DelayToRounds(10.0, loop_time_us);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) BusyWait(rounds);
  const double elapsed_us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const double mean_us = elapsed_us / static_cast<double>(state.iterations());
  state.counters["rounds"] = rounds;
  state.counters["loop_time_ns"] = loop_time_us * 1000.0;
  state.counters["mean_wait_us"] = mean_us;
  state.counters["error_pct"] = (mean_us - 10.0) / 10.0 * 100.0;
}
BENCHMARK(BM_BusyWait10us)->MinTime(1.0);

// Two measurements of the round time in one run: close, never identical.
void BM_MeasureLoopTimeTwice(benchmark::State& state) {
  double first = 0, second = 0;
  for (auto _ : state) {
    first = MeasureLoopTime();
    second = MeasureLoopTime();
  }
  state.counters["first_ns"] = first * 1000.0;
  state.counters["second_ns"] = second * 1000.0;
  state.counters["difference_pct"] = (second - first) / first * 100.0;
}
BENCHMARK(BM_MeasureLoopTimeTwice)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadTimeStampCounter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadTimeStampCounter());
}
BENCHMARK(BM_ReadTimeStampCounter);

}  // namespace
}  // namespace zembrix
