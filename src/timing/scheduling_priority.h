// Raising the calling thread to real-time priority for a measurement and putting it back afterwards.
// The thread gets SCHED_FIFO at its highest priority and the lowest nice value; where the system refuses
// either (no privilege), the measurement simply runs at the priority it had.
#pragma once

#include <sched.h>

namespace zembrix {

struct SchedulingState {
  int policy = SCHED_OTHER;
  sched_param param{};
  int nice = 0;
  bool operator==(const SchedulingState& other) const {
    return policy == other.policy && param.sched_priority == other.param.sched_priority && nice == other.nice;
  }
};

// The calling thread's policy, priority and nice value (on Linux the nice value is per thread).
SchedulingState CurrentScheduling();
// Asks for the real-time class; refusals are ignored.
void RaiseToRealTime();
// The thread's policy first, then the nice value, as remembered.
void RestoreScheduling(const SchedulingState& state);

// Holds the real-time priority for its lifetime.
class RealTimeSection {
 public:
  RealTimeSection() : saved_(CurrentScheduling()) { RaiseToRealTime(); }
  ~RealTimeSection() { RestoreScheduling(saved_); }
  RealTimeSection(const RealTimeSection&) = delete;
  RealTimeSection& operator=(const RealTimeSection&) = delete;

 private:
  SchedulingState saved_;
};

}  // namespace zembrix
