// The time of one busy-wait round, measured once per run against the processor's counter. The window
// starts the measurement at start-up on a thread of its own (it takes about half a second); an in-circuit
// device that needs the value waits for it.
#pragma once

#include <cstdint>

namespace zembrix {

// Microseconds per BusyWait round: the counter's rate over a 500 ms sleep, then 10000 rounds timed with
// it, at real-time priority where the system allows it (the caller's priority is restored afterwards).
double MeasureLoopTime();

// The measurement behind LoopTimeUs from the counter readings: f = (t1 - t0) / 0.5 and
// (t3 - t2) * 1000000 / (10000 * f).
double LoopTimeFromReadings(std::uint64_t t0, std::uint64_t t1, std::uint64_t t2, std::uint64_t t3);

// Starts the start-up measurement on its own thread unless it has started or a value was set.
void StartLoopTimeMeasurement();
// The start-up value; waits for the measurement (starting it when nobody did).
double LoopTimeUs();
// Sets the value without measuring (for a front end that knows it, and for tests). A later end of a
// running measurement does not overwrite it.
void SetLoopTimeUs(double microseconds_per_round);

}  // namespace zembrix
