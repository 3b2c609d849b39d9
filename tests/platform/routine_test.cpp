// Waits beyond game time, routines that await routines, and how a stopped
// routine learns of it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/json/json_trace_format.h"
#include "support/trace_lines.h"

namespace qf {
namespace {

constexpr double kFrame = 1.0 / 60;

class Flow : public Component {
 public:
  std::vector<std::string> log;
  bool ready = false;
  Event<> go;

  // Stamps an entry with the current frame, so a test checks when a routine resumed as well as in
  // what order.
  void Note(const std::string& s) { log.push_back(s + "@" + std::to_string(engine().frameCount())); }

  Routine RealAndGameTime() {
    co_await WaitRealtime(0.1);
    Note("real");
    co_await Wait(0.1f);
    Note("game");
  }
  Routine Conditions() {
    co_await WaitUntil([this] { return ready; });
    Note("ready");
    // The wait begins when this line is reached, so raises made while the routine was still
    // waiting for the condition do not count.
    co_await WaitForRaise(go);
    Note("raised");
  }
  // The name is taken by value because the coroutine keeps its parameters in its frame: a
  // reference to the caller's temporary text would dangle after the first suspension.
  Routine Child(std::string name, float seconds) {
    const RoutineView self = co_await ThisRoutine();
    // Tells of a routine that was stopped. When the body runs to its end the guard goes out of
    // scope without a word.
    OnCancel guard(self, [this, name] { log.push_back(name + " cancelled"); });
    Note(name + " begins");
    co_await Wait(seconds);
    Note(name + " ends");
  }
  Routine Parent() {
    const RoutineView self = co_await ThisRoutine();
    OnCancel guard(self, [this] { log.push_back("parent cancelled"); });
    // The parent stays suspended until the child has ended and then goes on in the same frame, so
    // the second child begins at frame 6, where the first ends.
    co_await Child("first", 0.1f);
    co_await Child("second", 0.1f);
    Note("parent ends");
  }
  Routine UntilThen(std::function<bool()> condition) {
    co_await WaitUntil(std::move(condition));
    Note("resumed");
  }
  Routine Failing() {
    co_await Wait(0.05f);
    throw std::runtime_error("broken");
  }
  Routine CatchesItsChild() {
    try {
      co_await Failing();
    } catch (const std::runtime_error& e) {
      Note(std::string("caught ") + e.what());
    }
  }
};

// The scene's setup function fills in the flow pointer during LoadSceneNow. The engine owns the
// component, so the pointer is good only while that scene is loaded.
struct RoutineTest : ::testing::Test {
  Engine engine;
  Flow* flow = nullptr;
  void SetUp() override {
    engine.RegisterScene("S", [this](Engine& e) { flow = &e.CreateObject("flow").AddComponent<Flow>(); });
    ASSERT_TRUE(engine.LoadSceneNow("S"));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kFrame);
  }
};

TEST_F(RoutineTest, RealTimeWaitRunsOnThroughAPauseThatFreezesGameTime) {
  engine.SetTimeScale(0);
  ASSERT_TRUE(flow->StartCoroutine(&Flow::RealAndGameTime));
  Frames(30);
  EXPECT_EQ(flow->log, (std::vector<std::string>{"real@6"}));
  // The real wait ended at frame 6 and the game wait began there, but with the time scale at 0 it
  // gained nothing up to frame 30. It needs its full 6 frames now, hence 36.
  engine.SetTimeScale(1);
  Frames(6);
  EXPECT_EQ(flow->log, (std::vector<std::string>{"real@6", "game@36"}));
}

TEST_F(RoutineTest, WaitsForAConditionAndForTheNextRaiseOfAnEvent) {
  ASSERT_TRUE(flow->StartCoroutine(&Flow::Conditions));
  Frames(3);
  flow->go.Raise();  // a raise before the wait began is not the one it waits for
  flow->ready = true;
  Frames(1);
  EXPECT_EQ(flow->log, (std::vector<std::string>{"ready@4"}));
  Frames(2);
  EXPECT_EQ(flow->log.size(), 1u);
  flow->go.Raise();
  EXPECT_EQ(flow->log.size(), 1u);  // resumed in the coroutine pass, not inside the raise
  Frames(1);
  EXPECT_EQ(flow->log.back(), "raised@7");
  // The finished wait has taken its handler off the event.
  EXPECT_EQ(flow->go.HandlerCount(), 0u);
}

TEST_F(RoutineTest, AParentAwaitsItsChildrenInTurnAndNothingIsCancelledWhenAllEnd) {
  ASSERT_TRUE(flow->StartCoroutine(&Flow::Parent));
  Frames(20);
  EXPECT_EQ(flow->log, (std::vector<std::string>{"first begins@0", "first ends@6", "second begins@6", "second ends@12",
                                                 "parent ends@12"}));
}

TEST_F(RoutineTest, StoppingTheParentCancelsTheChildItAwaitsAndBothCanTell) {
  ASSERT_TRUE(flow->StartCoroutine(&Flow::Parent));
  Frames(8);  // inside the second child
  flow->gameObject().SetActive(false);
  Frames(1);
  // The child is told before its parent, innermost first.
  EXPECT_EQ(flow->log, (std::vector<std::string>{"first begins@0", "first ends@6", "second begins@6",
                                                 "second cancelled", "parent cancelled"}));
  // Switching the object on again does not revive what was stopped: the log keeps its five
  // entries.
  flow->gameObject().SetActive(true);
  Frames(20);
  EXPECT_EQ(flow->log.size(), 5u);
}

TEST_F(RoutineTest, AConditionThatStopsItsOwnRoutineOrThrowsEndsItOnce) {
  std::ostringstream out;
  OpenJsonTrace(engine.trace(), &out);
  int tests = 0;
  // The condition switches off its own object and then answers true; the routine must not resume
  // on that answer.
  ASSERT_TRUE(flow->StartCoroutine(&Flow::UntilThen, std::function<bool()>([&] {
    flow->gameObject().SetActive(false);
    return true;
  })));
  Frames(3);
  EXPECT_TRUE(flow->log.empty());
  flow->gameObject().SetActive(true);
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not convert to a function returning bool.
  ASSERT_TRUE(flow->StartCoroutine(&Flow::UntilThen, std::function<bool()>([&]() -> bool {
    ++tests;
    throw std::runtime_error("no lobby");
  })));
  Frames(5);
  // Five frames passed, but a condition that threw is not asked again.
  EXPECT_EQ(tests, 1);
  EXPECT_TRUE(flow->log.empty());
  const auto logs = test::TraceLines(out.str(), "log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["text"], "timed sequence's condition failed: no lobby");
  // The engine belongs to the fixture and outlives the local stream, so the trace has to let go of
  // it first.
  engine.trace().Open(nullptr);
}

TEST_F(RoutineTest, AChildsFailureReachesItsParent) {
  ASSERT_TRUE(flow->StartCoroutine(&Flow::CatchesItsChild));
  Frames(5);
  // The child throws after 0.05 seconds, at frame 3, and the exception comes out of the parent's
  // co_await in that same frame.
  EXPECT_EQ(flow->log, (std::vector<std::string>{"caught broken@3"}));
}

}  // namespace
}  // namespace qf
