#pragma once
// The headless back end: no window, no audio device. Each frame advances 1/60 s
// of the engine's real time at once (a virtual clock), so a scripted match runs
// as fast as the machine allows; with `realtime` the frames are paced to the
// wall clock instead, for play against other programs over the network.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/engine.h"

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

struct HeadlessOptions {
  std::optional<double> until;  // stop once the engine's real time reaches this many seconds
  bool realtime = false;        // pace frames to the wall clock
  std::function<bool()> stop;   // asked after each frame; true ends the run (a stop signal)
};

class HeadlessLoop {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60;
  // A paced run this far behind the wall clock (a suspended process, a stall)
  // starts its schedule again rather than running a burst of catch-up frames.
  static constexpr double kMaxLagSeconds = 0.5;

  explicit HeadlessLoop(HeadlessOptions options, WallClock* clock = nullptr);

  // Runs frames until the engine is asked to quit or `until` is reached.
  // Returns the number of frames run.
  std::int64_t Run(Engine& engine);

 private:
  bool Done(const Engine& engine) const;

  HeadlessOptions options_;
  SteadyWallClock steady_;
  WallClock* clock_;
};

}  // namespace qf
