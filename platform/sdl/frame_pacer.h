#pragma once
// The pace of a window's frames: they follow the clock, one every `period`,
// whatever the renderer claims (SDL's software renderer says it waits for the
// display and returns at once). Presenting is measured: while it takes a good
// share of a frame it may be waiting for the display (or an X server may be
// copying the frame), and the clock then runs a little fast, so its wait ends
// before the display's next refresh and a display that paces sets the rate.
#include <array>
#include <cstddef>

namespace qf {

class FramePacer {
 public:
  // Presenting that takes at least this share of a frame, over the last
  // frames, is waiting for the display.
  static constexpr double kWaitingShare = 0.25;
  // How much sooner than `period` the clock's frames come while presenting
  // may wait: a few per cent over the rate where it does not wait after all.
  static constexpr double kDisplayLead = 0.03;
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
  // or before `now` it begins at once. Call it once a frame.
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
