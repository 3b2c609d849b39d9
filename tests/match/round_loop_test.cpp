// The round loop shared by the offline controllers, run by a controller of the
// test's own: the loop's texts and waits, and what a controller decides itself
// (its star key, the time scale at set-up).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "match/match_controller.h"
#include "platform/json/json_trace_format.h"
#include "support/trace_lines.h"

namespace qf {
namespace {

class KeyedController : public MatchController {
 protected:
  std::string_view starKey() const override { return "TestStar"; }
};

struct Loop {
  std::ostringstream out;
  Engine engine;
  KeyedController* controller = nullptr;

  explicit Loop(int rounds) {
    OpenJsonTrace(engine.trace(), &out);
    engine.SetTimeScale(2);
    engine.RegisterScene("Loop", [&](Engine& e) {
      controller = &e.CreateObject("Controller").AddComponent<KeyedController>();
      controller->roundsToPlay = rounds;
      controller->screenText = &e.CreateObject("ScreenText").AddComponent<Text>();
      controller->card = [](Engine& en) -> GameObject& { return en.CreateObject("Card"); };
    });
    EXPECT_TRUE(engine.LoadSceneNow("Loop"));
  }
  // Runs game time in frames of 1/60 s of real time, the player taking each pick window.
  void Play(double gameSeconds) {
    while (engine.time() < gameSeconds) {
      engine.Frame(1.0 / 60);
      if (controller->pickPhase) controller->PlayerPoint("You");
    }
  }
  std::vector<std::string> ScreenTexts() const {
    std::vector<std::string> texts;
    for (const auto& j : test::TraceLines(out.str(), "text"))
      if (j["object"] == "ScreenText") texts.push_back(j["text"]);
    return texts;
  }
};

TEST(RoundLoop, RunsEachRoundThenTheMatchEndUnderTheControllersOwnStarKey) {
  Loop loop(2);
  EXPECT_EQ(loop.engine.timeScale(), 2);  // the shared set-up leaves the time scale alone
  loop.controller->StartTheGame();
  loop.Play(3 + 2 * 5 + 1.5 + 0.1);
  EXPECT_EQ(loop.ScreenTexts(),
            (std::vector<std::string>{"Ready?", "Go!", "Draw Phase", " ", "Point to You", "Draw Phase", " ",
                                      "Point to You", "The Winner is... ", "You are the Champion!"}));
  EXPECT_EQ(loop.controller->dealtCards(), 2);
  EXPECT_EQ(loop.controller->roundsToPlay, 0);
  EXPECT_EQ(loop.engine.prefs().GetInt("TestStar"), 1);  // 2 points of 2 rounds
}

TEST(RoundLoop, NoRoundsLeadsFromGoStraightToTheMatchEnd) {
  Loop loop(0);
  loop.controller->StartTheGame();
  loop.Play(3.01);
  EXPECT_EQ(loop.ScreenTexts(), (std::vector<std::string>{"Ready?", "Go!", "The Winner is... "}));
  EXPECT_EQ(loop.controller->dealtCards(), 0);
}

}  // namespace
}  // namespace qf
