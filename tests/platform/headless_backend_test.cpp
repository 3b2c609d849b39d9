// The run loop on the headless back end: how far it runs, how it paces frames
// to a wall clock, and that it flushes the trace every frame.
#include "platform/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "platform/json/json_trace_format.h"
#include "platform/run_loop.h"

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

// Calls `f` in each frame's input phase.
class EachFrame final : public InputSource {
 public:
  explicit EachFrame(std::function<void(Engine&)> f) : f_(std::move(f)) {}
  void Pump(Engine& engine, Input&) override { f_(engine); }

 private:
  std::function<void(Engine&)> f_;
};

std::int64_t RunHeadless(Engine& engine, std::optional<double> until, bool realtime = false,
                         WallClock* clock = nullptr) {
  HeadlessBackend backend(realtime, clock);
  return RunLoop(engine, backend, {.until = until});
}

TEST(HeadlessLoop, RunsWholeFramesOfVirtualTimeUntilTheStopTime) {
  const std::pair<double, std::int64_t> cases[] = {{0, 0}, {0.01, 1}, {1.0 / 60, 1}, {1, 60}, {2.5, 150}};
  for (const auto& [until, frames] : cases) {
    SCOPED_TRACE(until);
    Engine engine;
    EXPECT_EQ(RunHeadless(engine, until), frames);
    EXPECT_EQ(engine.frameCount(), frames);
  }
}

TEST(HeadlessLoop, EndsOnTheFrameTheEngineIsAskedToQuit) {
  Engine engine;
  EachFrame quitAtTen([](Engine& e) {
    if (e.frameCount() == 10) e.Quit();
  });
  const ScopedConnection input = engine.AddInputSource(quitAtTen, InputOrder::BackEnd);
  EXPECT_EQ(RunHeadless(engine, std::nullopt), 10);
}

TEST(HeadlessLoop, TheVirtualClockNeverSleeps) {
  FakeWallClock clock;
  Engine engine;
  RunHeadless(engine, 1, false, &clock);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(HeadlessLoop, RealtimeRunsEachFrameWhenItsTimeHasPassedOnTheWallClock) {
  FakeWallClock clock;
  Engine engine;
  RunHeadless(engine, 0.1, true, &clock);
  ASSERT_EQ(clock.sleeps.size(), 6u);
  for (std::size_t k = 0; k < clock.sleeps.size(); ++k)
    EXPECT_NEAR(std::chrono::duration<double>(clock.sleeps[k] - WallClock::TimePoint{}).count(),
                static_cast<double>(k + 1) / 60, 1e-6);
}

TEST(HeadlessLoop, RealtimeCatchesUpAShortDelayButRestartsAfterAStall) {
  FakeWallClock clock;
  Engine engine;
  EachFrame slow([&](Engine& e) {
    if (e.frameCount() == 2) clock.now += 40ms;  // a slow frame: 2.4 frames late
    if (e.frameCount() == 10) clock.now += 2s;   // a stall
  });
  const ScopedConnection input = engine.AddInputSource(slow, InputOrder::BackEnd);
  RunHeadless(engine, 14.0 / 60, true, &clock);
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

// A stream that counts how often it is flushed.
class FlushCounter final : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  int sync() override {
    ++syncs;
    return 0;
  }
};

TEST(HeadlessLoop, FlushesTheTraceAfterEveryFrame) {
  FlushCounter buffer;
  std::ostream out(&buffer);
  Engine engine;
  OpenJsonTrace(engine.trace(), &out);
  EachFrame logOnThird([](Engine& e) {
    if (e.frameCount() == 3) e.Log("third");
  });
  const ScopedConnection input = engine.AddInputSource(logOnThird, InputOrder::BackEnd);
  RunHeadless(engine, 5.0 / 60);
  EXPECT_EQ(buffer.syncs, 5);
  engine.trace().Open(nullptr);
}

}  // namespace
}  // namespace qf
