// The end of a match: the ranking, the star and the coins.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

#include "table_fixture.h"

namespace qf::test {
namespace {

// Marks a case in which no opponent stands alone on top, which covers both a tie and a win of the
// player. It must not be used as a seat index.
constexpr int kNobody = -1;

// One final score with everything the match end should make of it. Seats are numbered 0 to 2, in
// the order of `opponents`. A row whose `result` is null has to name a real seat in
// `winningOpponent`, because the test then looks up that seat's drawn name, which differs with the
// draw.
struct EndCase {
  const char* what;
  int rounds;
  const char* key;
  int player;
  std::array<int, 3> opponents;
  // Expected:
  const char* result;  // nullptr: the winning opponent's name
  int winningOpponent;
  bool star;
  // An empty value stands for a match not won, which is not the same as 0: a win with 5 points has
  // 0 coins and is still expected to show and store them.
  std::optional<int> coins;  // shown and paid on a win only
};

// In these rows the star needs a win with more than six tenths of the rounds: 9 of 15 gets none,
// 10 of 15 does. Coins are a tenth of the points, with halves going to the even neighbour: 15
// points give 1.5 and so 2, 25 give 2.5 and also 2, 45 give 4.5 and so 4.
const EndCase kCases[] = {
    {"player shares the top", 15, "15rounds", 6, {6, 2, 1}, "Tie!", kNobody, false, std::nullopt},
    {"two opponents share the top", 15, "15rounds", 3, {5, 5, 2}, "Tie!", kNobody, false, std::nullopt},
    {"three share the top", 15, "15rounds", 5, {5, 5, 0}, "Tie!", kNobody, false, std::nullopt},
    {"opponent 1 alone on top", 15, "15rounds", 4, {3, 6, 2}, nullptr, 1, false, std::nullopt},
    {"a later higher score clears a tie", 15, "15rounds", 2, {4, 4, 5}, nullptr, 2, false, std::nullopt},
    {"opponent 0 on top", 15, "15rounds", 1, {7, 4, 3}, nullptr, 0, false, std::nullopt},
    {"ties below the player do not count", 15, "15rounds", 7, {3, 3, 2}, "You are the Champion!", kNobody, false, 1},
    {"clear win", 15, "15rounds", 12, {1, 1, 1}, "You are the Champion!", kNobody, true, 1},
    {"9 of 15 is not above 9", 15, "15rounds", 9, {2, 2, 2}, "You are the Champion!", kNobody, false, 1},
    {"10 of 15", 15, "15rounds", 10, {2, 2, 1}, "You are the Champion!", kNobody, true, 1},
    {"15 of 15", 15, "15rounds", 15, {0, 0, 0}, "You are the Champion!", kNobody, true, 2},
    {"19 of 30", 30, "30rounds", 19, {5, 5, 1}, "You are the Champion!", kNobody, true, 2},
    {"18 of 30 is not above 18", 30, "30rounds", 18, {5, 5, 2}, "You are the Champion!", kNobody, false, 2},
    {"25 of 30", 30, "30rounds", 25, {2, 2, 1}, "You are the Champion!", kNobody, true, 2},
    {"30 of 50: single precision puts the bar above 30",
     50,
     "50rounds",
     30,
     {10, 5, 5},
     "You are the Champion!",
     kNobody,
     false,
     3},
    {"31 of 50", 50, "50rounds", 31, {10, 5, 4}, "You are the Champion!", kNobody, true, 3},
    {"35 of 50 rounds half to even", 50, "50rounds", 35, {5, 5, 5}, "You are the Champion!", kNobody, true, 4},
    {"45 of 50", 50, "50rounds", 45, {2, 2, 1}, "You are the Champion!", kNobody, true, 4},
    {"46 of 50", 50, "50rounds", 46, {2, 1, 1}, "You are the Champion!", kNobody, true, 5},
    {"a win worth nothing", 15, "15rounds", 5, {4, 4, 2}, "You are the Champion!", kNobody, false, 0},
    {"6 points", 15, "15rounds", 6, {4, 4, 1}, "You are the Champion!", kNobody, false, 1},
};

// Starts a match of `rounds`, and lets it end at once with the given scores.
struct Ending {
  Table t;
  // The frame before the match starts, which is also the frame of "Ready?". Tests count their
  // expected frames from here.
  std::int64_t start = 0;
  Ending(int rounds, const char* key, int player, std::array<int, 3> opponents) {
    start = t.engine.frameCount();
    t.StartMatch(rounds, key);
    t.Frames(1);
    // Zeroing the rounds left does not lower the bar for the star, which is still measured against
    // the rounds the match was started with.
    t.controller->roundsToPlay = 0;  // the next draw phase ends the match
    t.controller->playerPoints = player;
    for (std::size_t i = 0; i < 3; ++i) t.opponents[i]->iaPoints = opponents[i];
  }
  void Run() { t.Step(5); }
};

TEST(MatchEnd, RanksAnnouncesAndRewardsAsTheCaseSays) {
  for (const EndCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new table for each case, so no stars, coins or trace lines carry over from the case
    // before.
    Ending e(c.rounds, c.key, c.player, c.opponents);
    Table& t = e.t;
    e.Run();

    const auto texts = t.Texts("ScreenText", e.start);
    // A failed ASSERT leaves the whole test, so the remaining cases are then not run. It guards
    // the index two from the end.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "The Winner is... ");
    const std::string expected = c.result ? c.result : t.opponents[static_cast<std::size_t>(c.winningOpponent)]->iaName;
    EXPECT_EQ(texts.back(), expected);
    EXPECT_TRUE(t.homeButton->activeSelf());

    // Tests for the presence of a value, so the win worth 0 coins counts as won.
    const bool won = c.coins.has_value();
    const auto music = t.Lines("music");
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(music.back()["role"], won ? "victory" : "defeat");

    // Collects the final emojis of all seats. Comparing the whole list also catches a second emoji
    // playing beside the right one, or one playing on a tie.
    std::vector<std::string> finals;
    for (auto& j : t.Lines("anim"))
      if (j["clip"] == "EmojiFinal") finals.push_back(j["object"]);
    const std::string finalEmoji = won                            ? "PlayerEmoji"
                                   : c.winningOpponent == kNobody ? ""
                                                                  : "IAEmoji" + std::to_string(c.winningOpponent);
    EXPECT_EQ(finals, finalEmoji.empty() ? std::vector<std::string>{} : std::vector<std::string>{finalEmoji});

    EXPECT_EQ(t.engine.prefs().GetInt(c.key, 0), c.star ? 1 : 0);
    EXPECT_EQ(t.coinsEarned->activeSelf(), won);
    std::vector<Json> stores = t.Lines("store");
    if (won) {
      EXPECT_EQ(t.coinsEarned->GetChild(0)->GetComponent<Text>()->text(), "+" + std::to_string(*c.coins));
      // The default of -1 tells a balance that was never written from a stored 0.
      EXPECT_EQ(t.engine.prefs().GetInt("MyCoins", -1), *c.coins);  // written also when 0
      ASSERT_FALSE(stores.empty());
      // The coins are the last thing stored, after a star if there is one.
      EXPECT_EQ(stores.back()["key"], "MyCoins");
    } else {
      // Without a win nothing at all is stored, neither a star nor a balance of 0.
      EXPECT_TRUE(stores.empty());
    }
  }
}

TEST(MatchEnd, TheResultComesOneAndAHalfSecondsAfterTheAnnouncement) {
  Ending e(15, "15rounds", 12, {1, 1, 1});
  e.Run();
  std::vector<std::int64_t> frames;
  // Starting one frame later leaves out "Ready?". The announcement at 180 and the result at 270
  // are 90 frames apart, which is 1.5 s.
  for (auto& j : e.t.LinesSince("text", e.start + 1))
    if (j["object"] == "ScreenText") frames.push_back(j["f"]);
  EXPECT_EQ(frames, (std::vector<std::int64_t>{e.start + 120, e.start + 180, e.start + 270}));  // "Go!", then the end
  EXPECT_TRUE(e.t.EventFrames("StartNewRound").empty());  // no draw phase shows before it
}

TEST(MatchEnd, AStoredStarIsNotWrittenAgainAndCoinsAddToTheBalance) {
  Ending e(15, "15rounds", 15, {0, 0, 0});
  e.t.engine.prefs().SetInt("15rounds", 1);
  e.t.engine.prefs().SetInt("MyCoins", 7);
  // The two values set up above belong to the current frame, so looking from the next one on
  // leaves only what the match itself stores.
  const std::int64_t since = e.t.engine.frameCount() + 1;
  e.Run();
  EXPECT_EQ(e.t.engine.prefs().GetInt("15rounds"), 1);
  // 15 points are worth 2 coins, and 7 + 2 = 9.
  EXPECT_EQ(e.t.engine.prefs().GetInt("MyCoins"), 9);
  std::vector<std::string> keys;
  for (auto& j : e.t.LinesSince("store", since)) keys.push_back(j["key"]);
  EXPECT_EQ(keys, std::vector<std::string>{"MyCoins"});
}

TEST(MatchEnd, ResetGameReloadsTheActiveScene) {
  Ending e(15, "15rounds", 12, {1, 1, 1});
  e.Run();
  e.t.controller->ResetGame();
  // The reload takes effect in the next frame, not inside ResetGame.
  e.t.Frames(1);
  const auto scenes = e.t.Lines("scene");
  // The first scene line comes from the table's constructor, the second from the reset.
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes.back()["name"], "Table");
  auto* fresh = e.t.engine.FindObjectOfType<GameController>();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->playerPoints, 0);
  EXPECT_FALSE(fresh->pickPhase);
  EXPECT_EQ(e.t.engine.prefs().GetInt("15rounds"), 1);  // the profile stays
}

}  // namespace
}  // namespace qf::test
