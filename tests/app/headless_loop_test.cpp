// The headless loop: how far it runs, and how it paces frames to a wall clock.
#include "platform/headless/headless_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace qf {
namespace {

using namespace std::chrono_literals;

// A wall clock that moves only when the loop sleeps or a frame says it took time.
class FakeWallClock final : public WallClock {
 public:
  TimePoint now{};
  std::vector<TimePoint> sleeps;
  TimePoint Now() override { return now; }
  void SleepUntil(TimePoint when) override {
    sleeps.push_back(when);
    if (when > now) now = when;
  }
};

TEST(HeadlessLoop, RunsWholeFramesOfVirtualTimeUntilTheStopTime) {
  const std::pair<double, std::int64_t> cases[] = {{0, 0}, {0.01, 1}, {1.0 / 60, 1}, {1, 60}, {2.5, 150}};
  for (const auto& [until, frames] : cases) {
    SCOPED_TRACE(until);
    Engine engine;
    EXPECT_EQ(HeadlessLoop(HeadlessOptions{.until = until}).Run(engine), frames);
    EXPECT_EQ(engine.frameCount(), frames);
  }
}

TEST(HeadlessLoop, EndsOnTheFrameTheEngineIsAskedToQuit) {
  Engine engine;
  engine.onInput = [](Engine& e) {
    if (e.frameCount() == 10) e.Quit();
  };
  EXPECT_EQ(HeadlessLoop(HeadlessOptions{}).Run(engine), 10);
}

TEST(HeadlessLoop, TheVirtualClockNeverSleeps) {
  FakeWallClock clock;
  Engine engine;
  HeadlessLoop(HeadlessOptions{.until = 1}, &clock).Run(engine);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(HeadlessLoop, RealtimeRunsEachFrameWhenItsTimeHasPassedOnTheWallClock) {
  FakeWallClock clock;
  Engine engine;
  HeadlessLoop(HeadlessOptions{.until = 0.1, .realtime = true}, &clock).Run(engine);
  ASSERT_EQ(clock.sleeps.size(), 6u);
  for (std::size_t k = 0; k < clock.sleeps.size(); ++k)
    EXPECT_NEAR(std::chrono::duration<double>(clock.sleeps[k] - WallClock::TimePoint{}).count(),
                static_cast<double>(k + 1) / 60, 1e-6);
}

TEST(HeadlessLoop, RealtimeCatchesUpAShortDelayButRestartsAfterAStall) {
  FakeWallClock clock;
  Engine engine;
  engine.onInput = [&](Engine& e) {
    if (e.frameCount() == 2) clock.now += 40ms;  // a slow frame: 2.4 frames late
    if (e.frameCount() == 10) clock.now += 2s;   // a stall
  };
  HeadlessLoop(HeadlessOptions{.until = 14.0 / 60, .realtime = true}, &clock).Run(engine);
  // Frames 3 and 4 were already due and run at once; frame 5 waits for its time.
  ASSERT_GE(clock.sleeps.size(), 3u);
  EXPECT_NEAR(std::chrono::duration<double>(clock.sleeps[2].time_since_epoch()).count(), 5.0 / 60, 1e-6);
  // After the stall frame 11 runs at once, and frame 12 a frame after it rather than in a burst.
  const WallClock::TimePoint stallEnd = clock.sleeps.back();
  EXPECT_GT(std::chrono::duration<double>(stallEnd.time_since_epoch()).count(), 2.0);
  std::size_t afterStall = 0;
  for (auto when : clock.sleeps) afterStall += when.time_since_epoch() > 2s;
  EXPECT_EQ(afterStall, 3u);  // frames 12, 13, 14
}

}  // namespace
}  // namespace qf
