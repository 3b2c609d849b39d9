// What game code may do from inside a frame, a build, a raise or a routine, and
// what the engine does about it: one case a row. Most of these were use after
// free; the sanitizer build shows them, the checks show the wrong results.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

struct World {
  // Declared before the engine and so destroyed after it: the trace writes here for as long as the
  // engine lives.
  std::ostringstream out;
  Engine engine;
  World() {
    OpenJsonTrace(engine.trace(), &out);
    engine.RegisterScene("A", [](Engine& e) { e.CreateObject("in A"); });
    engine.RegisterScene("B", [](Engine& e) { e.CreateObject("in B"); });
    EXPECT_TRUE(engine.LoadSceneNow("A"));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kFrame);
  }
  std::vector<std::string> Logs() const {
    std::vector<std::string> texts;
    for (const auto& j : test::TraceLines(out.str(), "log")) texts.push_back(j["text"]);
    return texts;
  }
};

// Runs `act` from the per-frame pass, or from a routine, once.
class Hook : public Component {
 public:
  std::function<void(Hook&)> onUpdate;
  void Update() override {
    // The member is cleared before the call, so the function runs once although Update comes
    // again, and it stays alive in f even if it sets a new onUpdate.
    if (auto f = std::exchange(onUpdate, nullptr)) f(*this);
  }
  // Acts before the first wait, which means inside StartCoroutine itself, while RunAfterAWait acts
  // in a later frame's coroutine pass. Both take act by value, so the coroutine's frame holds its
  // own copy across the wait.
  Routine RunAtOnce(std::function<void(Hook&)> act) {
    act(*this);
    co_await Wait(0.05f);
  }
  Routine RunAfterAWait(std::function<void(Hook&)> act) {
    co_await Wait(0.05f);
    act(*this);
  }
};

class AwakeHook : public Component {
 public:
  std::function<void()> onAwake;
  void Awake() override {
    if (onAwake) onAwake();
  }
};

Hook& AddHook(Engine& e, const std::string& name = "hook") { return e.CreateObject(name).AddComponent<Hook>(); }

// An immediate load tried from where it would free what is running.
void ExpectDeferredLoad(World& w, const std::function<void(std::function<void()>)>& from) {
  // Both start at the value that fails the checks, so a `from` that never calls load cannot pass.
  // The lambda writes to these locals by reference, so `from` has to get it called before this
  // function returns.
  bool loadedNow = true;
  bool sceneStillA = false;
  from([&] {
    loadedNow = w.engine.LoadSceneNow("B");
    sceneStillA = w.engine.activeSceneName() == "A" && w.engine.FindObject("in A");
  });
  EXPECT_FALSE(loadedNow);
  EXPECT_TRUE(sceneStillA);
  w.Frames(2);
  EXPECT_EQ(w.engine.activeSceneName(), "B");
  EXPECT_NE(w.engine.FindObject("in B"), nullptr);
  EXPECT_EQ(w.engine.FindObject("in A"), nullptr);
  const auto logs = w.Logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs.front().find("\"B\" deferred"), std::string::npos) << logs.front();
}

class Drawn : public Component {
 public:
  void Awake() override { value = 42; }
  void Start() override { started = true; }
  int value = 0;
  bool started = false;
};

class Listener : public Component {
 public:
  int calls = 0;
  std::function<void()> also;
  void Hear(Event<>& e) {
    // Listen binds the handler to this component, so it is passed over while the object is
    // switched off and after it is destroyed. The call is counted before `also` runs, whatever
    // that does to other listeners.
    Listen(e, [this] {
      ++calls;
      if (also) also();
    });
  }
};

class Sequence : public Component {
 public:
  std::vector<std::string> log;
  // The text is taken by value and so lives in the coroutine's frame; it is read only after the
  // wait, when the caller's string may have changed or gone.
  Routine Note(std::string text, int times) {
    co_await Wait(0.05f);
    for (int i = 0; i < times; ++i) log.push_back(text);
  }
  Routine WaitZero(std::string name) {
    co_await Wait(0);
    log.push_back(name + " resumed on " + std::to_string(engine().frameCount()));
  }
  void Update() override {
    if (startInUpdate) {
      startInUpdate = false;
      StartCoroutine(&Sequence::WaitZero, std::string("from update"));
    }
  }
  bool startInUpdate = false;
};

struct Case {
  const char* name;
  std::function<void(World&)> run;
  // GoogleTest finds this when it prints a parameter and shows the row's name instead of its raw
  // bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const Case kCases[] = {
    {"ImmediateLoadFromThePerFramePass",
     [](World& w) {
       ExpectDeferredLoad(w, [&w](std::function<void()> load) {
         AddHook(w.engine).onUpdate = [load](Hook&) { load(); };
         w.Frames(2);
       });
     }},
    {"ImmediateLoadFromARoutine",
     [](World& w) {
       ExpectDeferredLoad(w, [&w](std::function<void()> load) {
         EXPECT_TRUE(AddHook(w.engine).StartCoroutine(&Hook::RunAfterAWait, [load](Hook&) { load(); }));
         w.Frames(6);
       });
     }},
    {"ImmediateLoadFromTheFirstStepOfARoutineBegunBetweenFrames",
     [](World& w) {
       ExpectDeferredLoad(w, [&w](std::function<void()> load) {
         // No frame is needed: RunAtOnce calls load while StartCoroutine is still on the stack,
         // along with the hook that an immediate load would free.
         EXPECT_TRUE(AddHook(w.engine).StartCoroutine(&Hook::RunAtOnce, [load](Hook&) { load(); }));
       });
     }},
    {"ImmediateLoadFromASetUpRunBetweenFrames",
     [](World& w) {
       ExpectDeferredLoad(w, [&w](std::function<void()> load) {
         GameObject& later = w.engine.CreateObject("later");
         // Switched off first, so AddComponent does not run Awake and onAwake can still be filled
         // in. Switching the object on then runs Awake, and the load with it, outside a frame.
         later.SetActive(false);
         later.AddComponent<AwakeHook>().onAwake = load;
         later.SetActive(true);
       });
     }},
    {"ImmediateLoadFromATemplateBuilder",
     [](World& w) {
       ExpectDeferredLoad(w, [&w](std::function<void()> load) {
         w.engine.Instantiate(
             [load](Engine& e) -> GameObject& {
               load();
               return e.CreateObject("copy");
             },
             {}, Quat::Identity());
       });
     }},
    {"ImmediateLoadFromASceneLoadedHandler",
     [](World& w) {
       ExpectDeferredLoad(w, [&w](std::function<void()> load) {
         // The handler needs its own connection to leave the event, and that exists only after
         // Subscribe has returned; the shared pointer lets it be filled in later. Leaving before
         // the load keeps a second run out. As load is one of the handler's captures, the event
         // must keep a running handler alive after it disconnects.
         auto c = std::make_shared<Connection>();
         *c = w.engine.sceneLoaded.Subscribe([c, load](const std::string& name) {
           if (name != "A") return;
           c->Disconnect();
           load();
         });
         w.engine.RegisterScene("A", [](Engine& e) { e.CreateObject("in A"); });
         ASSERT_TRUE(w.engine.LoadSceneNow("A"));
       });
     }},
    {"TemplateBuilderThatThrowsLeavesNothingHalfMadeAndTheBuildClosed",
     [](World& w) {
       // The builder fails with one object already made. That object has to be gone and the build
       // marked as over, or later objects would keep waiting for their set-up.
       EXPECT_THROW(w.engine.Instantiate(
                        [](Engine& e) -> GameObject& {
                          e.CreateObject("half").AddComponent<Drawn>();
                          throw std::runtime_error("no sprite");
                        },
                        {}, Quat::Identity()),
                    std::runtime_error);
       EXPECT_FALSE(w.engine.building());
       EXPECT_EQ(w.engine.FindObject("half"), nullptr);
       // Later objects are set up and their effects traced.
       auto& later = w.engine.CreateObject("later").AddComponent<Drawn>();
       EXPECT_EQ(later.value, 42);
       later.gameObject().SetActive(false);
       EXPECT_EQ(test::TraceLines(w.out.str(), "active").size(), 1u);
     }},
    {"HandlerThatThrowsLeavesTheEventPruning",
     [](World&) {
       Event<> ev;
       // Its use count is the probe: 2 while the event keeps the handler's copy, 1 once that is
       // freed. An event that still took itself to be in the middle of a raise after the throw
       // would hold on to it.
       auto held = std::make_shared<int>(0);
       Connection gone = ev.Subscribe([held] {});
       ev.Subscribe([] { throw std::runtime_error("handler"); });
       EXPECT_THROW(ev.Raise(), std::runtime_error);
       gone.Disconnect();
       EXPECT_THROW(ev.Raise(), std::runtime_error);
       EXPECT_EQ(held.use_count(), 1);  // the disconnected handler was freed
     }},
    {"EventDestroyedByItsOwnHandler",
     [](World&) {
       auto ev = std::make_unique<Event<int>>();
       int seen = 0;
       ev->Subscribe([&](int v) {
         seen += v;
         // Frees the event while Raise is still running on it, so Raise must not touch its members
         // once the handler returns.
         ev.reset();
       });
       ev->Raise(3);
       EXPECT_EQ(seen, 3);
       EXPECT_EQ(ev, nullptr);
     }},
    {"ComponentDestroyedOrSwitchedOffEarlierInTheRaiseIsNotCalled",
     [](World& w) {
       Event<> ev;
       auto& first = w.engine.CreateObject("first").AddComponent<Listener>();
       auto& destroyed = w.engine.CreateObject("destroyed").AddComponent<Listener>();
       auto& hidden = w.engine.CreateObject("hidden").AddComponent<Listener>();
       first.Hear(ev);
       destroyed.Hear(ev);
       hidden.Hear(ev);
       first.also = [&] {
         w.engine.Destroy(destroyed.gameObject());
         hidden.gameObject().SetActive(false);
       };
       // Handlers run in the order they subscribed, so `first` acts before the other two are
       // reached. No frame runs here, so the destroyed object is not swept yet: the second raise
       // destroys it again, and its calls can still be read below.
       ev.Raise();
       ev.Raise();
       EXPECT_EQ(first.calls, 2);
       EXPECT_EQ(destroyed.calls, 0);
       EXPECT_EQ(hidden.calls, 0);
       // Without this the next raise would hide the listener again before its turn. Its
       // subscription survived being switched off, so it is called now.
       first.also = nullptr;
       hidden.gameObject().SetActive(true);
       ev.Raise();
       EXPECT_EQ(hidden.calls, 1);
     }},
    {"ChildCreatedUnderAnObjectDestroyedThisFrameGoesWithIt",
     [](World& w) {
       GameObject& parent = w.engine.CreateObject("parent");
       w.engine.Destroy(parent);
       GameObject& child = w.engine.CreateObject("child", &parent);
       EXPECT_TRUE(child.destroyed());
       EXPECT_EQ(parent.childCount(), 0u);
       w.Frames(2);
       EXPECT_EQ(w.engine.FindObject("child"), nullptr);
     }},
    {"ReparentingOntoAnObjectDestroyedThisFrameIsRefused",
     [](World& w) {
       GameObject& parent = w.engine.CreateObject("parent");
       GameObject& child = w.engine.CreateObject("child");
       w.engine.Destroy(parent);
       // A refusal changes nothing: the child stays without a parent, keeps its place and outlives
       // the sweep that takes the parent.
       EXPECT_FALSE(child.SetParent(&parent));
       EXPECT_EQ(child.parent(), nullptr);
       w.Frames(2);
       ASSERT_EQ(w.engine.FindObject("child"), &child);
       EXPECT_EQ(child.position(), (Vec3{}));
       EXPECT_FALSE(w.Logs().empty());
     }},
    {"TemplateCopiedUnderADestroyedParentGoesWithIt",
     [](World& w) {
       GameObject& parent = w.engine.CreateObject("parent");
       w.engine.Destroy(parent);
       GameObject& copy = w.engine.Instantiate([](Engine& e) -> GameObject& { return e.CreateObject("copy"); }, {},
                                               Quat::Identity(), &parent);
       EXPECT_TRUE(copy.destroyed());
       w.Frames(2);
       EXPECT_EQ(w.engine.FindObject("copy"), nullptr);
     }},
    {"ClipsAddedToAnAnimationAfterPlay",
     [](World& w) {
       auto& anim = w.engine.CreateObject("anim").AddComponent<Animation>();
       anim.clips.push_back({.name = "Move", .length = 1, .position = {{0, {0, 0, 0}}, {1, {10, 0, 0}}}});
       ASSERT_TRUE(anim.Play("Move"));
       // So many additions make a vector move its storage, so an animation that held a pointer to
       // the playing clip would read freed memory. Half of the 1 s clip from 0 to 10 must still
       // give x = 5.
       for (int i = 0; i < 64; ++i) anim.clips.push_back({.name = "Other" + std::to_string(i), .length = 1});
       w.engine.Frame(0.5);
       EXPECT_NEAR(anim.gameObject().localPosition().x, 5, 1e-4);
       EXPECT_TRUE(anim.isPlaying());
     }},
    {"MemberSequenceKeepsItsArgumentsInItsFrame",
     [](World& w) {
       auto& s = w.engine.CreateObject("s").AddComponent<Sequence>();
       {
         std::string text = "copied";
         EXPECT_TRUE(s.StartCoroutine(&Sequence::Note, text, 2));
         text = "changed";
       }
       w.Frames(6);
       EXPECT_EQ(s.log, (std::vector<std::string>{"copied", "copied"}));
       s.gameObject().SetActive(false);
       EXPECT_FALSE(s.StartCoroutine(&Sequence::Note, std::string("refused"), 1));
     }},
    {"WaitZeroResumesOnTheNextFrameWhoeverBeganIt",
     [](World& w) {
       auto& s = w.engine.CreateObject("s").AddComponent<Sequence>();
       w.Frames(1);
       s.startInUpdate = true;  // before this frame's coroutine pass
       AddHook(w.engine, "h").StartCoroutine(&Hook::RunAfterAWait, [&s](Hook&) {
         s.StartCoroutine(&Sequence::WaitZero, std::string("from a routine"));  // inside the pass
       });
       // One frame has run, so this is 2: Update begins its routine on frame 2, ahead of that
       // frame's coroutine pass, and the log must still be empty after it. The resume is then due
       // on frame 3.
       const auto begun = w.engine.frameCount() + 1;
       w.Frames(1);
       EXPECT_TRUE(s.log.empty());
       w.Frames(5);
       ASSERT_EQ(s.log.size(), 2u);
       EXPECT_EQ(s.log[0], "from update resumed on " + std::to_string(begun + 1));
       // The hook's 0.05 s wait, begun on frame 1, ends on frame 4: begun inside
       // that frame's pass, the wait of 0 ends on frame 5.
       EXPECT_EQ(s.log[1], "from a routine resumed on 5");
     }},
    {"ChildrenByPositionSkipADestroyedChildAtOnce",
     [](World& w) {
       GameObject& parent = w.engine.CreateObject("parent");
       w.engine.CreateObject("0", &parent);
       GameObject& middle = w.engine.CreateObject("1", &parent);
       w.engine.CreateObject("2", &parent);
       w.engine.Destroy(middle);
       ASSERT_EQ(parent.childCount(), 2u);
       // Positions close up without waiting for the sweep: with "1" gone, index 1 is "2".
       EXPECT_EQ(parent.GetChild(1)->name(), "2");
       w.engine.Destroy(parent);  // a destroyed subtree is swept whole
       w.Frames(1);
       EXPECT_EQ(w.engine.FindObject("2"), nullptr);
     }},
    {"TemplateCopiedUnderAHiddenParentIsSetUpAtOnceAndStartsWhenShown",
     [](World& w) {
       GameObject& hidden = w.engine.CreateObject("hidden");
       hidden.SetActive(false);
       GameObject& copy = w.engine.Instantiate(
           [](Engine& e) -> GameObject& {
             GameObject& root = e.CreateObject("copy");
             root.AddComponent<Drawn>();
             e.CreateObject("off", &root).SetActive(false);
             e.CreateObject("on", &root).AddComponent<Drawn>();
             return root;
           },
           {}, Quat::Identity(), &hidden);
       auto* drawn = copy.GetComponent<Drawn>();
       // A copy gets its Awake even under a hidden parent, unlike a component added to a
       // switched-off object. Start waits until the parent is shown and a frame has run.
       EXPECT_EQ(drawn->value, 42);
       EXPECT_EQ(copy.GetChild(1)->GetComponent<Drawn>()->value, 42);
       w.Frames(2);
       EXPECT_FALSE(drawn->started);
       hidden.SetActive(true);
       w.Frames(1);
       EXPECT_TRUE(drawn->started);
     }},
};

class Reentrancy : public ::testing::TestWithParam<Case> {};

TEST_P(Reentrancy, IsSafe) {
  // A fresh world for each row, so frame counts, logs and scenes start over and rows can run in
  // any order.
  World w;
  GetParam().run(w);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Reentrancy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qf
