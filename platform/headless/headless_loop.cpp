#include "platform/headless/headless_loop.h"

#include <thread>

namespace qf {

namespace {
// Frames add 1/60 s at a time; a stop time that is a whole number of frames
// must not cost one frame more because of rounding.
constexpr double kTimeEpsilon = 1e-6;

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}
}  // namespace

WallClock::TimePoint SteadyWallClock::Now() { return std::chrono::steady_clock::now(); }
void SteadyWallClock::SleepUntil(TimePoint when) { std::this_thread::sleep_until(when); }

HeadlessLoop::HeadlessLoop(HeadlessOptions options, WallClock* clock)
    : options_(options), clock_(clock ? clock : &steady_) {}

bool HeadlessLoop::Done(const Engine& engine) const {
  if (engine.quitRequested() || (options_.stop && options_.stop())) return true;
  return options_.until && engine.realTime() + kTimeEpsilon >= *options_.until;
}

std::int64_t HeadlessLoop::Run(Engine& engine) {
  std::int64_t frames = 0;
  WallClock::TimePoint start = clock_->Now();
  std::int64_t scheduled = 0;  // paced frames since `start`
  while (!Done(engine)) {
    if (options_.realtime) {
      // A frame that advances the clock to t runs when t of wall time has passed.
      const WallClock::TimePoint due = start + Seconds(static_cast<double>(scheduled + 1) * kFrameSeconds);
      const WallClock::TimePoint now = clock_->Now();
      if (now < due) {
        clock_->SleepUntil(due);
      } else if (now - due > Seconds(kMaxLagSeconds)) {
        start = now - Seconds(kFrameSeconds);  // this frame is due now
        scheduled = 0;
      }
      ++scheduled;
    }
    engine.Frame(kFrameSeconds);
    ++frames;
  }
  return frames;
}

}  // namespace qf
