// Pause, the start-up logo and the turning decoration.
#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "menus/initial_logo.h"
#include "menus/pause.h"
#include "menus/skull_rotation.h"
#include "platform/ui.h"

using namespace menus_test;

namespace {

// Runs the pause, logo and skull components in small scenes, stepping frames by hand so that the
// test decides how much time passes. Pause works through the engine's time scale, which stops both
// the waits in coroutines and the fixed steps, so the logo's clock and the skull's turning freeze
// together. One fixture calls the components directly, the other goes through buttons and the
// Escape key. Neither has an audio device, so results are read from the objects and the trace.
constexpr double kFrame = 1.0 / 60;

// Notes when a wait of game time is over.
class WaitProbe : public qf::Component {
 public:
  bool done = false;
  // Runs in the first frame, not at load, so the half second is counted from there.
  void Start() override { StartCoroutine(WaitHalfASecond()); }

 private:
  qf::Routine WaitHalfASecond() {
    co_await qf::Wait(0.5f);
    done = true;
  }
};

// SetUp loads the scene but runs no frame, so a test can look at the state right after loading or
// pause before anything has started.
class MenuObjects : public ::testing::Test {
 protected:
  qf::Engine engine{qf::EngineServices{.seed = 1, .store = nullptr, .audio = nullptr, .room = nullptr}};
  qf::Pause* pause = nullptr;
  qf::SkullRotation* skull = nullptr;
  WaitProbe* probe = nullptr;

  void SetUp() override {
    engine.RegisterScene("Main", [this](qf::Engine& e) {
      auto& logo = e.CreateObject("Logo");
      logo.AddComponent<qf::InitialLogo>();
      // Hidden here so that a visible image proves the logo component turned it on. LogoImage()
      // takes child 0, so this must stay the logo's first child.
      e.CreateObject("LogoImage", &logo).SetActive(false);
      pause = &e.CreateObject("PauseButton").AddComponent<qf::Pause>();
      auto& stand = e.CreateObject("Stand");
      stand.SetLocalRotation(qf::Quat::Euler(20, 30, 0));  // the skull's world turn must not inherit this
      skull = &e.CreateObject("Skull", &stand).AddComponent<qf::SkullRotation>();
      probe = &e.CreateObject("Probe").AddComponent<WaitProbe>();
    });
    ASSERT_TRUE(engine.LoadSceneNow("Main"));
  }
  void Run(double seconds, double step = kFrame) {
    // The small margin keeps rounding in the summed t from adding a frame: 0.2 s in steps of 0.1
    // gives exactly two.
    for (double t = 0; t < seconds - 1e-9; t += step) engine.Frame(step);
  }
  void Reload() {
    engine.LoadScene("Main");
    // The requested load takes place as this frame ends, so the new scene's objects exist
    // afterwards but have not had a frame yet.
    engine.Frame(kFrame);
  }
  std::vector<qf::InitialLogo*> Logos() const { return engine.FindObjectsOfType<qf::InitialLogo>(true); }
  // Looks the logo up afresh, and at(0) throws if there is none.
  qf::GameObject* LogoImage() const { return Logos().at(0)->gameObject().GetChild(0); }
};

// Compares the world rotation with a pure turn about Y, so any tilt taken over from the stand
// would fail.
void ExpectTurnedAboutY(const qf::GameObject& object, float degrees) {
  const qf::Quat want = qf::Quat::Euler(0, degrees, 0);
  const qf::Quat got = object.rotation();
  // q and -q are the same turn.
  const float dot = want.x * got.x + want.y * got.y + want.z * got.z + want.w * got.w;
  EXPECT_NEAR(std::abs(dot), 1.0f, 1e-5f) << "wanted " << degrees << " degrees";
}

TEST_F(MenuObjects, SkullTurnsHalfADegreePerFixedStep) {
  engine.Frame(qf::Engine::kFixedStep);  // the first frame: no fixed step before Start
  const float before = skull->rotation;
  // Two frames of 0.1 s hold five fixed steps each, and ten steps of half a degree make 5. Turning
  // per frame would give another result.
  Run(0.2, 0.1);  // 10 fixed steps
  EXPECT_FLOAT_EQ(skull->rotation - before, 5.0f);
  ExpectTurnedAboutY(skull->gameObject(), skull->rotation);
}

TEST_F(MenuObjects, PauseFreezesWaitsAndFixedStepsUntilResumed) {
  // Starts the probe's wait before the pause, so that there is a running wait to freeze.
  engine.Frame(kFrame);
  TraceLog trace(engine);
  pause->PauseButton();
  const float turned = skull->rotation;
  // Four times the probe's wait, so it would be over if paused time counted.
  Run(2.0);
  EXPECT_FLOAT_EQ(skull->rotation, turned);
  EXPECT_FALSE(probe->done);
  EXPECT_FLOAT_EQ(engine.timeScale(), 0.0f);

  pause->Unpause();
  Run(0.2);
  EXPECT_GT(skull->rotation, turned);
  EXPECT_FALSE(probe->done);  // the wait goes on from where it froze
  // Brings the unpaused time to about 0.55 s, just past the half second.
  Run(0.35);
  EXPECT_TRUE(probe->done);

  const auto scales = trace.Lines("timescale");
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_EQ(scales[0]["value"], 0);
  EXPECT_EQ(scales[1]["value"], 1);
  EXPECT_TRUE(trace.Lines("audiopause").empty());  // pausing leaves the sound alone
}

// A pause button, and a pause panel with the resume button, as a scene wires them.
class PausePanel : public ::testing::Test {
 protected:
  qf::Engine engine{qf::EngineServices{.seed = 1, .store = nullptr, .audio = nullptr, .room = nullptr}};
  qf::Button* pauseButton = nullptr;
  qf::Button* resumeButton = nullptr;
  qf::GameObject* panel = nullptr;

  void SetUp() override {
    engine.RegisterScene("Main", [this](qf::Engine& e) {
      auto& pause = e.CreateObject("PauseControl").AddComponent<qf::Pause>();
      pauseButton = &e.CreateObject("Pause").AddComponent<qf::Button>();
      // Capturing the reference binds the component itself, so the handler does not depend on the
      // builder's local name.
      pauseButton->Keep(pauseButton->onClick.Subscribe([&pause] { pause.PauseButton(); }));
      panel = &e.CreateObject("PausePanel");
      resumeButton = &e.CreateObject("Resume", panel).AddComponent<qf::Button>();
      resumeButton->Keep(resumeButton->onClick.Subscribe([&pause] { pause.Unpause(); }));
      panel->SetActive(false);
      pause.pauseButton = pauseButton;
      pause.resumeButton = resumeButton;
      pause.pausePanel = panel;
    });
    ASSERT_TRUE(engine.LoadSceneNow("Main"));
    engine.Frame(kFrame);
  }
  // Presses the key and runs the one frame in which it is handled, so each call counts as one
  // press.
  void Escape() {
    engine.input().PressKey(qf::KeyCode::Escape);
    engine.Frame(kFrame);
  }
  void ExpectPaused(bool paused) {
    EXPECT_FLOAT_EQ(engine.timeScale(), paused ? 0.0f : 1.0f);
    EXPECT_EQ(panel->activeSelf(), paused);
    EXPECT_EQ(pauseButton->gameObject().activeInHierarchy(), !paused);
    // The resume button is the panel's child, so it shows and hides with the panel without being
    // switched itself.
    EXPECT_EQ(resumeButton->gameObject().activeInHierarchy(), paused);
  }
};

TEST_F(PausePanel, EscapePausesAndResumesOnePressAtATime) {
  Escape();
  ExpectPaused(true);
  Escape();  // the resume button now, not the hidden pause button again
  ExpectPaused(false);
  Escape();
  ExpectPaused(true);
}

// The logo object outlives a reload, and the copy that the builder makes again must not remain
// beside it. Hence one logo is expected, at the same address as before.
TEST_F(MenuObjects, LogoShowsForThreeSecondsOncePerLaunch) {
  qf::InitialLogo* first = Logos().at(0);
  EXPECT_TRUE(LogoImage()->activeSelf());
  Run(1.0);
  Reload();  // the menu comes back while the logo shows
  ASSERT_EQ(Logos().size(), 1u);
  EXPECT_EQ(Logos()[0], first);
  EXPECT_TRUE(LogoImage()->activeSelf());

  // About 2.92 s in all: 1.0, one frame for the reload, and 1.9. The next 0.2 s passes 3 s,
  // whereas a clock restarted by the reload would stand near 2.1 s and still show the image.
  Run(1.9);
  EXPECT_TRUE(LogoImage()->activeSelf());
  Run(0.2);  // 3 s since launch, the reload did not restart the clock
  EXPECT_FALSE(LogoImage()->activeSelf());

  TraceLog trace(engine);
  Reload();
  Run(4.0);
  ASSERT_EQ(Logos().size(), 1u);
  EXPECT_EQ(Logos()[0], first);
  EXPECT_FALSE(LogoImage()->activeSelf());
  // The trace catches a brief flash that the check of the final state would miss.
  for (auto& line : trace.Lines("active")) EXPECT_NE(line["object"], "LogoImage") << line.dump();
}

TEST_F(MenuObjects, LogoWaitsInGameTime) {
  // Paused before the first frame, so none of the 5 s that follow may count towards the logo's 3
  // s.
  pause->PauseButton();
  Run(5.0);
  EXPECT_TRUE(LogoImage()->activeSelf());
  pause->Unpause();
  Run(3.1);
  EXPECT_FALSE(LogoImage()->activeSelf());
}

}  // namespace
