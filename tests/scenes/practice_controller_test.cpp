// The second offline controller, driving the real "Challenge" scene: the
// shared round loop with the rounds and star key the scene gives, and a table
// that follows it.
#include "match/practice_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "match/figure.h"
#include "match/ia.h"
#include "support/scene_driver.h"

namespace qf {
namespace {

// Each test gets the scene opened but the match not begun, so it can still change the controller's
// fields before Play clicks StartChallenge. A fatal failure in SetUp skips the test body, so the
// tests use the controller without checking it again.
class Challenge : public ::testing::Test {
 protected:
  void SetUp() override {
    table.Open("Challenge");
    controller = table.engine->FindObjectOfType<PracticeController>();
    ASSERT_NE(controller, nullptr);
  }
  // Starts the match and plays it to its end; `answer` says whether the player
  // picks the right figure 0.4 s after each deal, before any opponent.
  void Play(bool answer) {
    ASSERT_TRUE(table.Click("StartChallenge"));
    // At most 7200 passes, so a match that never shows Home ends the loop and fails the assertion
    // after it instead of hanging.
    for (int guard = 0; !table.Shown("Home") && guard < 60 * 120; ++guard) {
      // Read before the frame is run, so a card dealt within that one frame shows up as a higher
      // count.
      const int dealt = controller->dealtCards();
      table.Frames(1);
      if (answer && controller->dealtCards() > dealt) {
        table.Run(0.4);
        Figure* right = table.Get<Figure>(controller->theAnswer);
        ASSERT_NE(right, nullptr);
        right->PlayerAnswer("You");
      }
    }
    // A fatal failure here leaves only Play; the calling test goes on to its own checks.
    ASSERT_TRUE(table.Shown("Home"));
  }
  // The screen texts with their time after the first, in seconds.
  std::vector<std::pair<std::string, double>> Screen() const {
    std::vector<std::pair<std::string, double>> shown;
    for (const auto& j : table.Lines("text"))
      if (j["object"] == "ScreenText") shown.emplace_back(j["text"], j["t"].get<double>());
    // Runs from last to first because the first time is the one subtracted: 0.5 and 2.5 become 2
    // and then 0. Going forward would zero the first entry and leave the rest unshifted. With no
    // texts the body never runs, so front() is not reached.
    for (std::size_t i = shown.size(); i-- > 0;) shown[i].second -= shown.front().second;
    return shown;
  }

  test::SceneDriver table;
  PracticeController* controller = nullptr;
};

TEST_F(Challenge, ThreeRoundsOfTheSharedLoopThenAStarUnderTheScenesKey) {
  controller->roundsToPlay = 3;
  controller->starsController = "trio";
  Play(true);
  // A round takes 5 s: "Draw Phase" at 3, 8 and 13, the blank 1 s later, the result 2.5 s after
  // that. The winner line comes at 18, where a fourth round would have begun.
  const std::vector<std::pair<std::string, double>> want = {{"Ready?", 0},
                                                            {"Go!", 2},
                                                            {"Draw Phase", 3},
                                                            {" ", 4},
                                                            {"Point to You", 6.5},
                                                            {"Draw Phase", 8},
                                                            {" ", 9},
                                                            {"Point to You", 11.5},
                                                            {"Draw Phase", 13},
                                                            {" ", 14},
                                                            {"Point to You", 16.5},
                                                            {"The Winner is... ", 18},
                                                            {"You are the Champion!", 19.5}};
  const auto got = Screen();
  // Fatal, since the loop below indexes both lists by the same count.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 0.02) << want[i].first;
  }
  EXPECT_EQ(table.Lines("card").size(), 3u);
  EXPECT_EQ(table.prefs().GetInt("trio"), 1);
  // The fallback -1 means the key is absent: the star went to "trio" alone.
  EXPECT_EQ(table.prefs().GetInt("challenge", -1), -1);
  EXPECT_EQ(table.TextOf("CoinsEarnedText"), "+0");  // 3 points: 0.3 rounds to 0
  // The zero is really stored; an absent key would give -1, as after the tie below.
  EXPECT_EQ(table.prefs().GetInt("MyCoins", -1), 0);
}

TEST_F(Challenge, ZeroRoundsGoFromGoStraightToATie) {
  controller->roundsToPlay = 0;
  Play(false);
  const auto got = Screen();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[2].first, "The Winner is... ");
  // The moment at which a match with rounds shows its first "Draw Phase".
  EXPECT_NEAR(got[2].second, 3, 0.02);  // at once after "Go!"
  EXPECT_EQ(got[3].first, "Tie!");
  EXPECT_TRUE(table.Lines("card").empty());
  EXPECT_EQ(table.prefs().GetInt(controller->starsController, -1), -1);
  EXPECT_EQ(table.prefs().GetInt("MyCoins", -1), -1);
}

TEST_F(Challenge, TheOpponentsTheBoardAndTheCardsFollowIt) {
  Play(false);
  int taken = 0;
  for (IA* ia : table.engine->FindObjectsOfType<IA>()) taken += ia->iaPoints;
  EXPECT_EQ(taken, 10);  // the opponents took every round the player left
  int moves = 0, cards = 0;
  for (const auto& j : table.Lines("event")) moves += j["name"] == "StartNewRound";
  for (const auto& j : table.Lines("event")) cards += j["name"] == "NewCard";
  EXPECT_EQ(moves, 10);
  EXPECT_EQ(cards, 10);
  EXPECT_EQ(table.Lines("card").size(), 10u);
  EXPECT_NE(Screen().back().first, "You are the Champion!");
  EXPECT_EQ(table.prefs().GetInt("challenge", -1), -1);
}

// Not on the fixture, whose SetUp would open the scene before the scale could be changed.
TEST(ChallengeSetUp, LeavesTheTimeScaleAsItFindsIt) {
  test::SceneDriver table;
  table.engine->SetTimeScale(0.5f);
  table.Open("Challenge");
  EXPECT_EQ(table.engine->timeScale(), 0.5f);
  table.Open("Main");  // whose controller sets it back
  EXPECT_EQ(table.engine->timeScale(), 1.0f);
}

}  // namespace
}  // namespace qf
