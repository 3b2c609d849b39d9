/*
 * Sets the times at which frames begin and sleeps until them. Presented feeds a ring of measured
 * presenting times, presentWaits judges their median, and Due moves the schedule on by a step
 * whose length depends on that judgement.
 */
#include "platform/sdl/frame_pacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qf {

namespace {
// Sleeping ends up to some tens of microseconds late; this last stretch is
// spun instead.
constexpr double kSpinSeconds = 0.0002;
}  // namespace

void FramePacer::Presented(double seconds) { presents_[seen_++ % presents_.size()] = seconds; }

bool FramePacer::presentWaits() const {
  const std::size_t n = std::min(seen_, presents_.size());
  if (n < presents_.size() / 3) return false;  // too few yet: the clock paces
  std::array<double, 15> sorted = presents_;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(n / 2), sorted.begin() + static_cast<long>(n));
  // The median, so that a few stray presents do not flip the answer: of 15 times, the eighth
  // smallest.
  return sorted[n / 2] >= kWaitingShare * period_;
}

double FramePacer::Due(double now) {
  if (!started_ || now - due_ > kMaxLagFrames * period_) {
    started_ = true;
    due_ = now;
    return now;
  }
  // Stepping from due_ rather than from now keeps small delays from adding up.
  due_ += presentWaits() ? period_ * (1 - kDisplayLead) : period_;
  return due_;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SleepUntil(double deadline) {
  const double sleep = deadline - kSpinSeconds - SteadySeconds();
  if (sleep > 0) std::this_thread::sleep_for(std::chrono::duration<double>(sleep));
  while (SteadySeconds() < deadline) {
  }
}

}  // namespace qf
