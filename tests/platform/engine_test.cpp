// The engine's promises: lifecycle, frame order, time scale, scenes, look-ups.
#include "platform/engine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/json/json_trace_format.h"

namespace qf {
namespace {

// Builds small scenes in code, steps an Engine by hand and checks which calls its components get,
// in what order and how often. The EngineTest fixture holds a seeded engine and a string log; Load
// registers a scene and loads it, then Run or Frame moves time on. Recorder and Sequencer write
// into that log, so one comparison with an expected list checks order and count together. Elapsed
// time is passed to Frame as an argument, so no test sleeps and results can be stated to the exact
// frame. The tests of Event and Random work on objects of their own.
constexpr double kFrame = 1.0 / 60;

// Records each lifecycle call as "name:Call" into a shared log.
class Recorder : public Component {
 public:
  // The log is borrowed, not owned, and must outlive every call made on this component.
  Recorder(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void Awake() override { log_->push_back(name_ + ":Awake"); }
  void Start() override { log_->push_back(name_ + ":Start"); }
  void Update() override {
    // Logs the first update alone but counts them all; otherwise half a second of frames would add
    // 30 entries and bury the order under test.
    if (updates++ == 0) log_->push_back(name_ + ":Update");
  }
  void FixedUpdate() override { ++fixedSteps; }
  int updates = 0;
  int fixedSteps = 0;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

struct EngineTest : ::testing::Test {
  Engine engine{EngineServices{.seed = 7}};
  // Declared after the engine and therefore destroyed before it, so a component must not write
  // here from its destructor.
  std::vector<std::string> log;
  void Load(SceneBuilder build, const std::string& name = "Test") {
    engine.RegisterScene(name, std::move(build));
    // A failed ASSERT in a helper returns from the helper, not from the test that called it.
    ASSERT_TRUE(engine.LoadSceneNow(name));
  }
  void Run(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest frame, so a product that lands just under a
    // whole number does not lose one: 0.1 seconds gives 6 frames.
    for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) engine.Frame(kFrame);
  }
};

TEST_F(EngineTest, SetUpOfEveryComponentPrecedesFirstFramesWhichPrecedeUpdates) {
  Load([&](Engine& e) {
    e.CreateObject("a").AddComponent<Recorder>(&log, "a");
    e.CreateObject("b").AddComponent<Recorder>(&log, "b");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "b:Awake"}));
  engine.Frame(kFrame);
  // A second frame must add nothing but updates, which Recorder leaves out, so a repeated Start
  // would show up in the list.
  engine.Frame(kFrame);
  EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "b:Awake", "a:Start", "b:Start", "a:Update", "b:Update"}));
}

TEST_F(EngineTest, InactiveObjectIsSetUpWhenFirstSwitchedOnAndNeverBefore) {
  Recorder* rec = nullptr;
  GameObject* parent = nullptr;
  Load([&](Engine& e) {
    parent = &e.CreateObject("parent");
    // Switched off before the child exists: the child's own switch stays on, and it is inactive
    // through its parent alone.
    parent->SetActive(false);
    rec = &e.CreateObject("child", parent).AddComponent<Recorder>(&log, "child");
  });
  Run(0.5);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(rec->fixedSteps, 0);
  parent->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"child:Awake"}));  // inside SetActive
  engine.Frame(kFrame);
  EXPECT_EQ(log.back(), "child:Update");
  parent->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(std::count(log.begin(), log.end(), "child:Awake"), 1);
}

// A template whose set-up writes a value the caller reads right after the copy.
class Drawn : public Component {
 public:
  // Range(1000) gives 0 to 999, so the value is 1 to 1000 and a 0 can only mean that Awake has not
  // run.
  void Awake() override { value = engine().random().Range(1000) + 1; }
  int value = 0;
};

TEST_F(EngineTest, TemplateCopyRunsItsSetUpInsideTheCopy) {
  Load([](Engine&) {});
  Prefab prefab = [](Engine& e) -> GameObject& {
    GameObject& root = e.CreateObject("copy");
    root.AddComponent<Drawn>();
    e.CreateObject("holder", &root);
    return root;
  };
  GameObject& copy = engine.Instantiate(prefab, {1, 2, 3}, Quat::Identity());
  EXPECT_GT(copy.GetComponent<Drawn>()->value, 0);
  EXPECT_EQ(copy.position(), (Vec3{1, 2, 3}));
  ASSERT_NE(copy.GetChild(0), nullptr);
  EXPECT_EQ(copy.GetChild(1), nullptr);
}

TEST_F(EngineTest, FixedStepsFollowGameTimeAndStopAtTimeScaleZero) {
  Recorder* rec = nullptr;
  Load([&](Engine& e) { rec = &e.CreateObject("r").AddComponent<Recorder>(&log, "r"); });
  Run(1.0);
  // One second gives about 50 steps, one each 0.02 seconds. The tolerance of 1 allows for a step
  // that falls right on the boundary.
  EXPECT_NEAR(rec->fixedSteps, 50, 1);
  engine.SetTimeScale(0);
  const int frozen = rec->fixedSteps;
  const double gameTime = engine.time();
  Run(1.0);
  EXPECT_EQ(rec->fixedSteps, frozen);
  EXPECT_EQ(engine.time(), gameTime);
  EXPECT_GT(engine.realTime(), 1.9);
  engine.SetTimeScale(2);
  // Half a second at double speed is one second of game time, so again about 50 steps.
  Run(0.5);
  EXPECT_NEAR(rec->fixedSteps - frozen, 50, 1);
}

// A long frame (a stall, a window drag) catches up a bounded number of fixed
// steps and lets the rest of its time go: the frames after it run at the
// usual pace instead of paying the stall off step by step.
TEST_F(EngineTest, ALongFrameCatchesUpAtMostTheCapAndLetsTheRestGo) {
  Recorder* rec = nullptr;
  Load([&](Engine& e) { rec = &e.CreateObject("r").AddComponent<Recorder>(&log, "r"); });
  engine.Frame(Engine::kFixedStep);
  const struct {
    const char* what;
    double frame;
    int steps;
  } cases[] = {
      {"two steps", 2 * Engine::kFixedStep, 2},
      {"as many as the cap", Engine::kMaxFixedStepsPerFrame * Engine::kFixedStep, Engine::kMaxFixedStepsPerFrame},
      {"a second", 1.0, Engine::kMaxFixedStepsPerFrame},
      {"a minute", 60.0, Engine::kMaxFixedStepsPerFrame},
  };
  // The cases share one engine, so time left owing by one would turn up as extra steps in the
  // next. A minute holds about 3000 steps; the cap's number run and the following frame takes just
  // 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int before = rec->fixedSteps;
    engine.Frame(c.frame);
    EXPECT_EQ(rec->fixedSteps - before, c.steps);
    before = rec->fixedSteps;
    engine.Frame(Engine::kFixedStep);
    EXPECT_EQ(rec->fixedSteps - before, 1) << "the next frame pays nothing off";
  }
}

class Sequencer : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  // The name is taken by value because a coroutine keeps copies of its parameters across waits. A
  // reference to the caller's temporary string would dangle after the first co_await.
  Routine Steps(std::string name, float wait) {
    log->push_back(name + ":begin");
    co_await Wait(wait);
    log->push_back(name + ":after " + std::to_string(engine().frameCount()));
  }
  Routine SwitchSelfOff() {
    co_await Wait(0.1f);
    // Switching off does not unwind the routine that is running: it carries on to its next
    // co_await and is dropped there.
    gameObject().SetActive(false);
    log->push_back("still running until the next wait");
    co_await Wait(0.1f);
    log->push_back("never");
  }
};

TEST_F(EngineTest, CoroutineRunsToFirstWaitAtOnceAndWakesOnTheFrameItsTimeComes) {
  Sequencer* s = nullptr;
  Load([&](Engine& e) { s = &e.CreateObject("s").AddComponent<Sequencer>(); });
  // Must be set before StartCoroutine, which runs Steps up to its first wait at once and so writes
  // to the log inside the call.
  s->log = &log;
  s->StartCoroutine(s->Steps("a", 0.5f));
  s->StartCoroutine(s->Steps("b", 0.5f));
  EXPECT_EQ(log, (std::vector<std::string>{"a:begin", "b:begin"}));
  Run(0.5);  // 30 frames: the wait ends exactly on frame 30
  EXPECT_EQ(log, (std::vector<std::string>{"a:begin", "b:begin", "a:after 30", "b:after 30"}));
}

TEST_F(EngineTest, WaitIsFrozenAtTimeScaleZeroAndResumesAfter) {
  Sequencer* s = nullptr;
  Load([&](Engine& e) { s = &e.CreateObject("s").AddComponent<Sequencer>(); });
  s->log = &log;
  s->StartCoroutine(s->Steps("a", 1.0f));
  Run(0.5);
  engine.SetTimeScale(0);
  Run(5);
  EXPECT_EQ(log.size(), 1u);
  engine.SetTimeScale(1);
  Run(0.5);
  ASSERT_EQ(log.size(), 2u);
  // The wait ends on the last frame run: 30 frames before the freeze and 30 after it make up the
  // one second, and the 300 frozen frames between add nothing.
  EXPECT_EQ(log[1], "a:after " + std::to_string(engine.frameCount()));
}

TEST_F(EngineTest, SwitchingAnObjectOffStopsItsCoroutinesEvenFromInsideOne) {
  Sequencer* s = nullptr;
  Load([&](Engine& e) { s = &e.CreateObject("s").AddComponent<Sequencer>(); });
  s->log = &log;
  s->StartCoroutine(s->SwitchSelfOff());
  s->StartCoroutine(s->Steps("other", 0.5f));
  Run(1);
  EXPECT_EQ(log, (std::vector<std::string>{"other:begin", "still running until the next wait"}));
  // A switched-off object refuses the routine before its first line runs; a "refused:begin" would
  // otherwise break the size check below.
  EXPECT_FALSE(s->StartCoroutine(s->Steps("refused", 0.1f)));
  s->gameObject().SetActive(true);
  Run(1);
  EXPECT_EQ(log.size(), 2u);  // stopped routines do not come back
}

TEST_F(EngineTest, HandlerAddedDuringARaiseWaitsForTheNextOne) {
  Event<int> ev;
  std::vector<std::string> calls;
  Connection late;
  // The returned Connection is discarded, yet the handler stays subscribed; a ScopedConnection
  // would end it on destruction.
  ev.Subscribe([&](int n) {
    calls.push_back("first " + std::to_string(n));
    // The Connected test makes this subscribe once; without it each raise would add another late
    // handler.
    if (!late.Connected()) late = ev.Subscribe([&](int m) { calls.push_back("late " + std::to_string(m)); });
  });
  Connection second = ev.Subscribe([&](int n) { calls.push_back("second " + std::to_string(n)); });
  ev.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1"}));
  ev.Raise(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1", "first 2", "second 2", "late 2"}));
}

TEST_F(EngineTest, HandlerRemovedDuringARaiseIsSkippedAndLapsedListenersAreNotCalled) {
  Event<> ev;
  int calls = 0;
  Connection victim;
  // Captures victim by reference, since it is assigned on the next line; by the time of the raise
  // it refers to the second handler.
  ev.Subscribe([&] { victim.Disconnect(); });
  victim = ev.Subscribe([&] { ++calls; });
  ev.Raise();
  EXPECT_EQ(calls, 0);
  {
    ScopedConnection scoped = ev.Subscribe([&] { ++calls; });
    ev.Raise();
  }
  ev.Raise();
  EXPECT_EQ(calls, 1);
  // Three handlers were added: victim was disconnected and scoped lapsed with its block, which
  // leaves the first.
  EXPECT_EQ(ev.HandlerCount(), 1u);
}

class Survivor : public Component {
 public:
  int* loads = nullptr;
};

TEST_F(EngineTest, SceneLoadReplacesTheSceneButKeepsSurvivors) {
  engine.RegisterScene("Other", [](Engine& e) { e.CreateObject("other object"); });
  GameObject* keeper = nullptr;
  Load([&](Engine& e) {
    keeper = &e.CreateObject("keeper");
    e.CreateObject("child of keeper", keeper);
    e.CreateObject("plain");
    // Marking the parent is enough: its child survives the load as well, as the look-ups below
    // check.
    e.DontDestroyOnLoad(*keeper);
  });
  engine.LoadScene("Other");
  EXPECT_NE(engine.FindObject("plain"), nullptr);  // the load waits for the frame's end
  engine.Frame(kFrame);
  EXPECT_EQ(engine.activeSceneName(), "Other");
  EXPECT_EQ(engine.FindObject("plain"), nullptr);
  EXPECT_EQ(engine.FindObject("keeper"), keeper);
  EXPECT_NE(engine.FindObject("child of keeper"), nullptr);
  EXPECT_NE(engine.FindObject("other object"), nullptr);
  EXPECT_FALSE(engine.LoadSceneNow("Missing"));
}

TEST_F(EngineTest, LookUpsThatFindNothingReturnNone) {
  Load([](Engine& e) {
    GameObject& hidden = e.CreateObject("hidden");
    hidden.AddComponent<Drawn>();
    hidden.SetActive(false);
  });
  // Look-ups pass over switched-off objects unless given true.
  EXPECT_EQ(engine.FindObjectOfType<Drawn>(), nullptr);
  EXPECT_NE(engine.FindObjectOfType<Drawn>(true), nullptr);
  EXPECT_EQ(engine.FindObjectOfType<Recorder>(true), nullptr);
  EXPECT_EQ(engine.FindObject("nobody", true), nullptr);
  EXPECT_EQ(engine.FindObject("hidden"), nullptr);
  EXPECT_EQ(engine.FindObject("hidden", true)->GetComponent<Recorder>(), nullptr);
}

TEST_F(EngineTest, DestroyedObjectStopsAtOnceAndGoesAtTheFrameEnd) {
  Recorder* rec = nullptr;
  GameObject* doomed = nullptr;
  Load([&](Engine& e) {
    doomed = &e.CreateObject("doomed");
    rec = &doomed->AddComponent<Recorder>(&log, "doomed");
  });
  Run(0.1);
  // Copied now because the component goes with its object at the frame's end, after which rec
  // dangles.
  const int updates = rec->updates;
  engine.Destroy(*doomed);
  EXPECT_EQ(engine.FindObject("doomed"), nullptr);
  const std::size_t before = engine.objectCount();
  engine.Frame(kFrame);
  EXPECT_EQ(engine.objectCount(), before - 1);
  EXPECT_GT(updates, 0);
}

TEST_F(EngineTest, TraceLinesCarryTimeFrameAndKindAndActiveOnlyAfterTheLoad) {
  std::ostringstream out;
  // Opened before the load so that the scene line is caught too.
  OpenJsonTrace(engine.trace(), &out);
  Load([](Engine& e) { e.CreateObject("built").SetActive(false); });
  Run(0.5);
  engine.FindObject("built", true)->SetActive(true);
  EXPECT_EQ(out.str(),
            "{\"t\":0.0,\"f\":0,\"kind\":\"scene\",\"name\":\"Test\"}\n"
            "{\"t\":0.5,\"f\":30,\"kind\":\"active\",\"object\":\"built\",\"value\":true}\n");
}

TEST_F(EngineTest, TransformDerivesWorldValuesFromItsParents) {
  Load([](Engine&) {});
  GameObject& parent = engine.CreateObject("parent");
  GameObject& child = engine.CreateObject("child", &parent);
  parent.SetLocalPosition({1, 0, 0});
  parent.SetLocalRotation(Quat::AxisAngle({0, 1, 0}, 90));
  parent.SetLocalScale({2, 2, 2});
  child.SetLocalPosition({0, 0, 1});
  // The child's (0, 0, 1) is scaled to (0, 0, 2), turned 90 degrees about y to (2, 0, 0), then
  // moved by the parent's (1, 0, 0) to (3, 0, 0).
  const Vec3 p = child.position();
  EXPECT_NEAR(p.x, 3, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  // Sets a world position, so the parent's transform has to be undone: the local position becomes
  // (-1, 2.5, 0).
  child.SetPosition({1, 5, 2});
  EXPECT_NEAR(child.position().y, 5, 1e-5);
  EXPECT_NEAR(child.position().z, 2, 1e-5);
}

TEST(RandomTest, SameSeedSameDrawsAndRangesInclusive) {
  Random a(42), b(42);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    const int n = a.Range(5);
    // Each draw moves a generator on, so b must repeat a's calls in the same order to stay in
    // step.
    EXPECT_EQ(n, b.Range(5));
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 5);
    const float f = a.Range(1.0f, 1.75f);
    EXPECT_EQ(f, b.Range(1.0f, 1.75f));
    ASSERT_GE(f, 1.0f);
    ASSERT_LE(f, 1.75f);
    sawLow |= n == 0;
    sawHigh |= n == 4;
  }
  EXPECT_TRUE(sawLow && sawHigh);
  // An empty range gives 0. This draw is made on a alone, so it has to come after the comparisons.
  EXPECT_EQ(a.Range(0), 0);
}

}  // namespace
}  // namespace qf
