#pragma once
// The pace of a window's frames. Whether presenting waits for the display is
// seen, not believed: renderers that claim to wait may not (SDL's software
// renderer says so and returns at once). While presenting takes a good share
// of a frame, the display paces the frames; otherwise they follow the clock,
// one every `period`.
#include <array>
#include <cstddef>

namespace qf {

class FramePacer {
 public:
  // Presenting that takes at least this share of a frame, over the last
  // frames, is waiting for the display.
  static constexpr double kWaitingShare = 0.25;
  // A schedule this far behind (a stall, a dragged window) starts again at
  // once rather than running a burst of catch-up frames.
  static constexpr double kMaxLagFrames = 2;

  explicit FramePacer(double period) : period_(period) {}

  // The display's refresh changed (the window moved to another display).
  void SetPeriod(double period) { period_ = period; }
  double period() const { return period_; }
  // How long presenting the last frame took.
  void Presented(double seconds);
  bool presentWaits() const;
  // When the next frame should begin, on the caller's clock in seconds; at
  // or before `now` it begins at once.
  double Due(double now);

 private:
  double period_;
  std::array<double, 15> presents_{};  // the latest presenting times, a ring
  std::size_t seen_ = 0;
  double due_ = 0;
  bool started_ = false;
};

// Sleeps until `deadline` on the steady clock (seconds, as SteadySeconds
// gives them), with a spin of at most a fraction of a millisecond at its end
// for the sleep's own lateness.
void SleepUntil(double deadline);
double SteadySeconds();

}  // namespace qf
