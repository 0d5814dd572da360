// Thread priority changes for the timing measurements.
#include "timing/scheduling_priority.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>

namespace zembrix {

SchedulingState CurrentScheduling() {
  SchedulingState state;
  pthread_getschedparam(pthread_self(), &state.policy, &state.param);
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  state.nice = errno == 0 ? nice : 0;
  return state;
}

void RaiseToRealTime() {
  (void)setpriority(PRIO_PROCESS, 0, -20);
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO);
  (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void RestoreScheduling(const SchedulingState& state) {
  (void)pthread_setschedparam(pthread_self(), state.policy, &state.param);
  (void)setpriority(PRIO_PROCESS, 0, state.nice);
}

}  // namespace zembrix
