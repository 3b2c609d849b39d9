#pragma once
// The CPU a measured process has used, as the scheduler accounts it for each of its threads (to the
// nanosecond, not in clock ticks): the benches compare it against its baselines.
#include <sys/types.h>

#include <ctime>

namespace qf::bench {

// User and system CPU seconds of a running child process, its threads' sum; 0 once it is gone.
inline double CpuSeconds(pid_t pid) {
  clockid_t clock{};
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace qf::bench
