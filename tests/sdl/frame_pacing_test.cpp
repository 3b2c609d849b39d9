// The window's frame pacing: by the display where presenting waits for it,
// by the clock where it does not, whatever the renderer claims.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "content/art_files.h"
#include "platform/engine.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/sdl_window_backend.h"

namespace qf {
namespace {

constexpr double kPeriod = 1.0 / 60;

// Frames on a made-up clock: each takes `work` and then presenting takes
// `present`; returns how many begin within `seconds`.
int FramesIn(double seconds, double work, double present) {
  FramePacer pacer(kPeriod);
  double now = 0;
  int frames = 0;
  while (true) {
    now = std::max(now, pacer.Due(now));
    if (now >= seconds) return frames;
    ++frames;
    now += work + present;
    pacer.Presented(present);
  }
}

TEST(FramePacer, HoldsTheRateWhetherOrNotPresentingWaits) {
  struct Case {
    const char* what;
    double work, present;
    int low, high;
  };
  const Case cases[] = {
      {"presenting returns at once", 0.0005, 0.00001, 59, 61},
      {"a heavy frame, presenting at once", 0.012, 0.0001, 59, 61},
      {"presenting is slow and does not wait (an X server copies the frame)", 0.0005, 0.006, 59, 63},
      // Presenting that waits for the display makes up the rest of the frame itself.
      {"presenting waits for the display", 0.001, kPeriod - 0.001, 59, 61},
      {"frames longer than a refresh run as fast as they can", 0.025, 0.0001, 39, 41},
  };
  for (const Case& c : cases) {
    const int frames = FramesIn(1.0, c.work, c.present);
    EXPECT_GE(frames, c.low) << c.what;
    EXPECT_LE(frames, c.high) << c.what;
  }
}

TEST(FramePacer, TellsWaitingPresentsFromQuickOnesByWhatTheyTake) {
  FramePacer pacer(kPeriod);
  for (int i = 0; i < 15; ++i) pacer.Presented(0.012);
  EXPECT_TRUE(pacer.presentWaits());
  EXPECT_EQ(pacer.Due(5.0), 5.0);
  // A little sooner than a refresh: the wait ends before the display's own.
  const double waiting = pacer.Due(5.001) - 5.0;
  EXPECT_LT(waiting, kPeriod);
  EXPECT_GT(waiting, kPeriod * 0.9);
  for (int i = 0; i < 15; ++i) pacer.Presented(0.0001);
  EXPECT_FALSE(pacer.presentWaits());
  EXPECT_EQ(pacer.Due(6.0), 6.0);
  EXPECT_NEAR(pacer.Due(6.001), 6.0 + kPeriod, 1e-9);
}

TEST(FramePacer, AStallStartsTheScheduleAgainInsteadOfABurst) {
  FramePacer pacer(kPeriod);
  EXPECT_EQ(pacer.Due(1.0), 1.0);
  EXPECT_NEAR(pacer.Due(1.01), 1.0 + kPeriod, 1e-9);
  EXPECT_EQ(pacer.Due(3.0), 3.0);  // two seconds late: now, and on from here
  EXPECT_NEAR(pacer.Due(3.0), 3.0 + kPeriod, 1e-9);
}

TEST(SoftwareGl, IsToldByTheDriversName) {
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"", false},
  };
  for (const auto& [name, software] : cases) EXPECT_EQ(IsSoftwareGl(name), software) << name;
}

// SDL's dummy video driver presents at once (and its renderer says it waits
// for the display): a second of the real clock still holds about 60 frames.
TEST(WindowPacing, FramesFollowTheClockWherePresentingDoesNotWait) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ArtFiles art{std::string(QF_SOURCE_DIR) + "/content/art"};
  std::string error;
  std::unique_ptr<SdlWindowBackend> window = SdlWindowBackend::Open(art, {}, error);
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_TRUE(window) << error;
  Engine engine;
  window->NextFrame();
  const double start = SteadySeconds();
  int frames = 0;
  double simulated = 0;
  while (SteadySeconds() - start < 1.0) {
    simulated += window->NextFrame();
    engine.Frame(1.0 / 60, window->renderer());
    ++frames;
  }
  // Loose enough for a loaded machine; unpaced, this is thousands.
  EXPECT_GE(frames, 30);
  EXPECT_LE(frames, 90);
  EXPECT_FALSE(window->pacer().presentWaits());
  EXPECT_NEAR(simulated, 1.0, 0.1);  // each frame is given the real time it took
}

}  // namespace
}  // namespace qf
