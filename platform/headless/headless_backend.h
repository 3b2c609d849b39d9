#pragma once
// The headless back end: no window, no audio device, no drawing. Each frame
// advances 1/60 s of the engine's real time at once (a virtual clock), so a
// scripted match runs as fast as the machine allows; with `realtime` the
// frames are paced to the wall clock instead, for play against other programs
// over the network. Its input is the script's (an input source of its own).
#include <chrono>
#include <cstdint>

#include "platform/backend.h"

namespace qf {

// The wall clock the paced loop sleeps on; replaceable so pacing can be tested
// without waiting.
class WallClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~WallClock() = default;
  virtual TimePoint Now() = 0;
  virtual void SleepUntil(TimePoint when) = 0;
};

class SteadyWallClock final : public WallClock {
 public:
  TimePoint Now() override;
  void SleepUntil(TimePoint when) override;
};

class HeadlessBackend final : public Backend {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60;
  // A paced run this far behind the wall clock (a suspended process, a stall)
  // starts its schedule again rather than running a burst of catch-up frames.
  static constexpr double kMaxLagSeconds = 0.5;

  explicit HeadlessBackend(bool realtime = false, WallClock* clock = nullptr);

  double NextFrame() override;

 private:
  bool realtime_;
  SteadyWallClock steady_;
  WallClock* clock_;
  bool started_ = false;
  WallClock::TimePoint start_{};
  std::int64_t scheduled_ = 0;  // paced frames since start_
};

}  // namespace qf
