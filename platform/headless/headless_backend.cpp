#include "platform/headless/headless_backend.h"

#include <thread>

namespace qf {

namespace {
std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}
}  // namespace

WallClock::TimePoint SteadyWallClock::Now() { return std::chrono::steady_clock::now(); }
void SteadyWallClock::SleepUntil(TimePoint when) { std::this_thread::sleep_until(when); }

HeadlessBackend::HeadlessBackend(bool realtime, WallClock* clock)
    : realtime_(realtime), clock_(clock ? clock : &steady_) {}

double HeadlessBackend::NextFrame() {
  if (!realtime_) return kFrameSeconds;
  if (!started_) {
    started_ = true;
    start_ = clock_->Now();
  }
  // A frame that advances the clock to t runs when t of wall time has passed.
  const WallClock::TimePoint due = start_ + Seconds(static_cast<double>(scheduled_ + 1) * kFrameSeconds);
  const WallClock::TimePoint now = clock_->Now();
  if (now < due) {
    clock_->SleepUntil(due);
  } else if (now - due > Seconds(kMaxLagSeconds)) {
    start_ = now - Seconds(kFrameSeconds);  // this frame is due now
    scheduled_ = 0;
  }
  ++scheduled_;
  return kFrameSeconds;
}

}  // namespace qf
