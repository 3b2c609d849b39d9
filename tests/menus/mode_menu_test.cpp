// The mode panel: choosing a mode, the star per rounds mode, and starting the
// chosen mode from the play button.
#include <gtest/gtest.h>

#include "match/game_controller.h"
#include "menu_fixture.h"
#include "menus/load_scene.h"
#include "menus/pause.h"
#include "menus/play_button.h"
#include "menus/rounds_controller.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "sound/music_controller.h"

using namespace menus_test;

namespace {

// Builds a small menu scene, drives the mode selector and the play button by hand, and checks what
// reaches the game controller, the scene objects and the trace. A chosen mode travels from the
// selector into the play button's roundsCount and modeKey, and from there to the controller when
// the button starts a match. Stored values and starStartsShown must be set before Launch, since
// the scene reads them while it loads and starts. The trace is opened after Launch so that it
// holds just what the test itself caused.
constexpr double kFrame = 1.0 / 60;

// The pointers below are filled by the "Main" builder, so they are null until Launch and are
// replaced when "Main" loads again.
class ModeMenu : public ::testing::Test, public RecordingEngine {
 protected:
  // Read by the scene builder, so a change after Launch has no effect until the next load.
  bool starStartsShown = false;
  qf::RoundsController* selector = nullptr;
  qf::PlayButton* play = nullptr;
  qf::GameController* controller = nullptr;
  qf::GameObject* star = nullptr;
  qf::GameObject* panel = nullptr;
  qf::GameObject* table = nullptr;
  qf::Pause* pause = nullptr;
  qf::LoadScene* duelButton = nullptr;

  void SetUp() override {
    // Registering stores the builder without running it, which leaves a test room to set up stored
    // values and flags first.
    engine.RegisterScene("Main", [this](qf::Engine& e) {
      auto& music = e.CreateObject("Music");
      music.AddComponent<qf::AudioSource>("music");
      auto& player = music.AddComponent<qf::MusicController>();
      // With a single song the pick is certain, so ExpectMatchStarted can ask for "Table" by name.
      player.backgroundSongs = {qf::Song{"Table", "Quick Five", 0.5f, Clip("table.ogg")}};

      auto& camera = e.CreateObject("Main Camera");
      camera.AddComponent<qf::Camera>();
      auto& animation = camera.AddComponent<qf::Animation>();
      animation.clips = {qf::AnimationClip{"ToTable", 1.0f, false, {{0, {0, 5, -5}}, {1, {0, 3, -2}}}, {}, {}}};
      animation.defaultClip = "ToTable";

      // The controller stays active so that its set-up runs at every load of the menu.
      controller = &e.CreateObject("GameController").AddComponent<qf::GameController>();
      table = &e.CreateObject("Game");
      // Off at the start, so that finding it on later proves that the play button switched it.
      table->SetActive(false);

      panel = &e.CreateObject("DifficultyPanel");
      auto& rounds = e.CreateObject("Rounds", panel);
      selector = &rounds.AddComponent<qf::RoundsController>();
      // Being a child of the selector's object is the star's one link to it here; no field is set.
      star = &e.CreateObject("Star", &rounds);
      star->SetActive(starStartsShown);
      play = &e.CreateObject("PlayButton", panel).AddComponent<qf::PlayButton>();
      play->modeKey = "15rounds";
      play->theGame = table;
      play->difficultyPanel = panel;
      duelButton = &e.CreateObject("DuelButton", panel).AddComponent<qf::LoadScene>("Multiplayer");
      pause = &e.CreateObject("PauseButton").AddComponent<qf::Pause>();
    });
    // An empty scene is enough, because the tests look no further than the active scene's name.
    engine.RegisterScene("Multiplayer", [](qf::Engine&) {});
  }
  void Launch() {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(engine.LoadSceneNow("Main"));
    engine.Frame(kFrame);
  }
  void Choose(int index, int expectedRounds, const char* expectedKey, bool expectedStar) {
    selector->SetRounds(index);
    EXPECT_EQ(play->roundsCount, expectedRounds) << "after mode " << index;
    EXPECT_EQ(play->modeKey, expectedKey) << "after mode " << index;
    EXPECT_EQ(star->activeSelf(), expectedStar) << "after mode " << index;
  }
  // What starting a match from the menu does besides telling the controller.
  void ExpectMatchStarted(const TraceLog& trace) {
    EXPECT_TRUE(table->activeSelf());
    EXPECT_FALSE(panel->activeSelf());
    const auto music = trace.Lines("music");
    // Checks the size before music[0] is read; a second line would mean that the track was started
    // twice.
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0]["role"], "background");
    EXPECT_EQ(music[0]["track"], "Table");
    const auto anims = trace.Lines("anim");
    ASSERT_EQ(anims.size(), 1u);
    EXPECT_EQ(anims[0]["object"], "Main Camera");
    EXPECT_EQ(anims[0]["clip"], "ToTable");
  }
};

// Modes 3 and 4 change the key but leave the rounds and the star as they were. After mode 1 the
// count is 30 and the star is on, and both stay so under "PVP" and "Practice" until mode 0 sets 15
// and finds no stored star.
TEST_F(ModeMenu, DuelAndPracticeKeepTheLastRoundsChoice) {
  engine.prefs().SetInt("30rounds", 1);
  Launch();
  EXPECT_FALSE(star->activeSelf());
  Choose(1, 30, "30rounds", true);
  Choose(3, 30, "PVP", true);
  Choose(4, 30, "Practice", true);
  Choose(0, 15, "15rounds", false);
}

// A stored 2 does not count as a star, nor does a missing value. The star starts hidden here, so
// seeing it right after Launch shows that start-up applies the 15-round value.
TEST_F(ModeMenu, StarShowsOnlyForAStoredOne) {
  engine.prefs().SetInt("15rounds", 1);
  engine.prefs().SetInt("50rounds", 2);
  Launch();
  EXPECT_TRUE(star->activeSelf());
  Choose(1, 30, "30rounds", false);
  Choose(2, 50, "50rounds", false);
  Choose(0, 15, "15rounds", true);
}

// Nothing is stored, yet the star stays on: start-up can show it but not hide it, while choosing
// mode 0 with nothing stored does hide it.
TEST_F(ModeMenu, FirstFrameNeverHidesTheStar) {
  starStartsShown = true;
  Launch();
  EXPECT_TRUE(star->activeSelf());
}

TEST_F(ModeMenu, PlayWithoutChoosingStartsFifteenRoundsUnderTheScenesKey) {
  Launch();
  TraceLog trace(engine);
  play->StartGameWithThisDifficulty();
  EXPECT_EQ(controller->roundsToPlay, 15);
  EXPECT_EQ(controller->keyMode, "15rounds");
  EXPECT_EQ(controller->matchRounds(), 15);  // StartTheGame ran with it
  ExpectMatchStarted(trace);
}

TEST_F(ModeMenu, PracticeLeavesTheRoundsAlone) {
  Launch();
  selector->SetRounds(2);
  selector->SetRounds(4);
  // Neither 50, left in the button by mode 2, nor the default 15 may replace this 7.
  controller->roundsToPlay = 7;
  TraceLog trace(engine);
  play->StartGameWithThisDifficulty();
  EXPECT_EQ(controller->keyMode, "Practice");
  EXPECT_EQ(controller->roundsToPlay, 7);
  EXPECT_EQ(controller->matchRounds(), 0);  // StartTheGame did not run
  ExpectMatchStarted(trace);
}

TEST_F(ModeMenu, DuelOnlyLoadsTheDuelScene) {
  Launch();
  // Leaves 30 rounds in the play button, so the controller's 0 below shows that a duel hands
  // nothing over.
  selector->SetRounds(1);
  selector->SetRounds(3);
  TraceLog trace(engine);
  play->StartGameWithThisDifficulty();
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FALSE(table->activeSelf());
  EXPECT_EQ(controller->keyMode, "");
  EXPECT_EQ(controller->roundsToPlay, 0);
  EXPECT_TRUE(trace.Lines("music").empty());
  EXPECT_TRUE(trace.Lines("anim").empty());
  EXPECT_EQ(engine.activeSceneName(), "Main");  // until the frame ends
  engine.Frame(kFrame);
  EXPECT_EQ(engine.activeSceneName(), "Multiplayer");
}

TEST_F(ModeMenu, SceneButtonLoadsItsScene) {
  Launch();
  duelButton->LoadSpecificScene();
  engine.Frame(kFrame);
  EXPECT_EQ(engine.activeSceneName(), "Multiplayer");
}

// The time scale belongs to the engine and outlasts the scene, so loading the menu has to set it
// back to 1. The load happens as the frame ends, so the value is checked before the new scene has
// had a frame of its own.
TEST_F(ModeMenu, ReloadingTheMenuAfterAPauseStartsUnpaused) {
  Launch();
  pause->PauseButton();
  EXPECT_FLOAT_EQ(engine.timeScale(), 0.0f);
  engine.LoadScene("Main");
  engine.Frame(kFrame);
  EXPECT_FLOAT_EQ(engine.timeScale(), 1.0f);
}

}  // namespace
