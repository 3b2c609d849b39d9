// The round loop of a match and of practice, and the computer opponents in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "table_fixture.h"

namespace qf::test {
namespace {

using Timeline = std::vector<std::pair<std::int64_t, std::string>>;

// Gives each text its frame relative to `since`, with `since` itself included, so a text set in
// the very call that starts the match appears at 0.
Timeline ScreenTexts(const Table& t, std::int64_t since) {
  Timeline out;
  for (auto& j : t.LinesSince("text", since))
    if (j["object"] == "ScreenText") out.push_back({j["f"].get<std::int64_t>() - since, j["text"]});
  return out;
}

TEST(MatchFlow, PhasesFollowTheClock) {
  Table t({.opponents = false});
  t.engine.prefs().SetString("PlayerName", "Pat");
  // Taken before StartMatch, so that all frames below count from "Ready?".
  const std::int64_t f0 = t.engine.frameCount();
  t.StartMatch(2);
  std::vector<std::int64_t> open;  // frames after which the pick window stood open
  // Each pass runs exactly one frame, because TapFigure runs one itself. That keeps `k` equal to
  // the frames since f0.
  for (int k = 1; k <= 900; ++k) {
    if (k == 300) {
      t.TapFigure(t.Answer());  // a second into round 1
    } else {
      t.Frames(1);
    }
    if (t.controller->pickPhase) open.push_back(k);
  }
  // Round 2 is taken by nobody: the results name the last winner, as they always have.
  const Timeline expected = {{0, "Ready?"},
                             {120, "Go!"},
                             {180, "Draw Phase"},
                             {240, " "},
                             {390, "Point to Pat"},
                             {480, "Draw Phase"},
                             {540, " "},
                             {690, "Point to Pat"},
                             {780, "The Winner is... "},
                             {870, "You are the Champion!"}};
  // The intro takes 120 + 60 frames. A round then takes 60 for the draw phase, 150 for the window
  // and 90 for the result, 300 in all, so round 2 starts at 480 and the end at 780. The point
  // taken at 300 is still announced only at 390: an early answer does not shorten the round.
  EXPECT_EQ(ScreenTexts(t, f0), expected);
  EXPECT_EQ(t.EventFrames("StartNewRound"), (std::vector<std::int64_t>{f0 + 180, f0 + 480}));
  EXPECT_EQ(t.EventFrames("NewCard"), (std::vector<std::int64_t>{f0 + 240, f0 + 540}));
  EXPECT_EQ(t.EventFrames("SomeoneAnsweredCorrectly"), (std::vector<std::int64_t>{f0 + 300}));
  // Round 1's window closed with the point; round 2's stood the full 2.5 s.
  ASSERT_EQ(open.size(), (300u - 240u) + (690u - 540u));
  // Round 1 fills entries 0 to 59 with frames 240 to 299, since the window is already shut after
  // the tap's frame 300. Entry 60 is therefore the opening of round 2.
  EXPECT_EQ(open.front(), 240);
  EXPECT_EQ(open[59], 299);
  EXPECT_EQ(open[60], 540);
  EXPECT_EQ(open.back(), 689);
  // `roundsToPlay` counts down as the match goes on, while `matchRounds` keeps the length it
  // started with.
  EXPECT_EQ(t.controller->roundsToPlay, 0);
  EXPECT_EQ(t.controller->matchRounds(), 2);
}

TEST(MatchFlow, AFifteenRoundMatchDealsFifteenCardsAndEveryRoundHasOneWinner) {
  Table t({.seed = 5});
  const std::int64_t f0 = t.engine.frameCount();
  t.StartMatch(15);
  for (int round = 0; round < 15; ++round) {
    ASSERT_TRUE(t.StepToNextDeal());
    // Half a second after the deal is ahead of the quickest opponent, who needs at least one
    // second. A right tap here always wins the round.
    t.Step(0.5);
    // The rounds take turns: a right tap, a wrong tap, no tap. Rounds 0, 3, 6, 9 and 12 give the
    // player 5 points, and the opponents take the other 10.
    if (round % 3 == 0) t.TapFigure(t.Answer());
    if (round % 3 == 1) t.TapFigure(t.WrongFigure());
  }
  // From half a second after the last deal, 2 s of window, 1.5 s of result and 1.5 s of
  // announcement remain, 5 s in all.
  t.Step(6);
  EXPECT_EQ(t.controller->dealtCards(), 15);
  EXPECT_EQ(t.EventFrames("NewCard").size(), 15u);
  EXPECT_EQ(t.EventFrames("SomeoneAnsweredCorrectly").size(), 15u);
  const auto texts = ScreenTexts(t, f0);
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](auto& x) { return x.second.rfind("Point to ", 0) == 0; }), 15);
  auto end = std::find_if(texts.begin(), texts.end(), [](auto& x) { return x.second == "The Winner is... "; });
  ASSERT_NE(end, texts.end());
  EXPECT_EQ(end->first, 180 + 15 * 300);  // 3 s of intro, 5 s per round
  EXPECT_EQ(t.controller->playerPoints, 5);
  EXPECT_EQ(t.controller->playerPoints + t.OpponentPoints(), 15);
}

// ---- opponents -------------------------------------------------------------

TEST(Opponents, AnswerBetweenOneAndOneAndThreeQuarterSecondsAndCountTheirOwnPoints) {
  Table t({.seed = 11});
  t.StartMatch(50);
  // Covers 3 s of intro and fifty rounds of 5 s, with a second to spare.
  t.Step(3 + 50 * 5 + 1);
  const auto cards = t.EventFrames("NewCard");
  const auto points = t.EventFrames("SomeoneAnsweredCorrectly");
  // Equal counts, together with the bounds on each delay below, let point i be paired with card i.
  ASSERT_EQ(cards.size(), 50u);
  ASSERT_EQ(points.size(), 50u);
  std::set<std::int64_t> delays;
  for (std::size_t i = 0; i < 50; ++i) {
    const std::int64_t d = points[i] - cards[i];
    // 60 and 105 frames are 1 s and 1.75 s.
    EXPECT_GE(d, 60);
    EXPECT_LE(d, 105);
    delays.insert(d);
  }
  // Many different delays show that the time is drawn anew and not fixed for each opponent.
  EXPECT_GT(delays.size(), 10u);
  EXPECT_EQ(t.OpponentPoints(), 50);
  for (IA* ia : t.opponents) {
    if (ia->iaPoints > 0) {
      EXPECT_EQ(ia->iaPointsText->text(), std::to_string(ia->iaPoints));
    }
  }

  // Each round's winner shows its round emoji; the emoji drawn at set-up stays.
  std::map<std::string, int> roundEmojis;
  for (auto& j : t.Lines("anim"))
    if (j["clip"] == "EmojiRound") ++roundEmojis[j["object"]];
  // Indexing the map creates a 0 for an emoji that never played, which is what a seat without
  // points should have.
  for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(roundEmojis["IAEmoji" + std::to_string(s)], t.opponents[s]->iaPoints);
  for (auto& j : t.Lines("image"))
    EXPECT_FALSE(j["object"].get<std::string>().rfind("IAEmoji", 0) == 0 && j["f"].get<int>() > cards.front());
}

TEST(Opponents, DrawANameFromTheirListAnEmojiOfTheFirstSeventyFiveAndAnAvatar) {
  // Gathered over 40 tables of three seats, 120 draws in all, to show that the emojis spread over
  // the range and do not merely stay inside it.
  std::set<int> emojis;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    // The catalogue holds 100 emojis, more than the range drawn from, so an index of 75 or above
    // would be possible if the limit were missing.
    Table t({.seed = seed, .emojiCount = 100});
    t.StartMatch(15);
    t.Frames(1);
    for (std::size_t s = 0; s < 3; ++s) {
      const IA* ia = t.opponents[s];
      const auto& list = t.options_.names[s];
      EXPECT_TRUE(std::count(list.begin(), list.end(), ia->iaName)) << ia->iaName;
      EXPECT_EQ(ia->iaNameText->text(), ia->iaName);
      const Sprite shown = t.seats[s]->GetChild(IA::kEmojiChild)->GetComponent<Image>()->sprite();
      EXPECT_EQ(shown.list, "emojis");
      EXPECT_LT(shown.index, 75);
      emojis.insert(shown.index);
      // The avatar is the seat's third child, after the name and the points labels. The index
      // depends on the order in which the fixture's Build creates them.
      const auto* avatar = t.seats[s]->GetChild(2)->GetComponent<IARandomAvatar>();
      EXPECT_EQ(avatar->cbody->sprite().list, "body");
      // The bounds 4, 5, 6 and 3 are the numbers of images the fixture puts into the catalogue for
      // each part.
      EXPECT_LT(avatar->cbody->sprite().index, 4);
      EXPECT_LT(avatar->cface->sprite().index, 5);
      EXPECT_LT(avatar->chair->sprite().index, 6);
      EXPECT_LT(avatar->ckit->sprite().index, 3);
    }
  }
  EXPECT_GT(emojis.size(), 30u);
}

TEST(Opponents, AShortCatalogueShowsItsFirstEmojiForADrawBeyondIt) {
  Table t({.seed = 2, .emojiCount = 1});
  t.StartMatch(15);
  t.Frames(1);
  for (GameObject* seat : t.seats)
    EXPECT_EQ(seat->GetChild(IA::kEmojiChild)->GetComponent<Image>()->sprite(), (Sprite{"emojis", 0}));
}

TEST(Opponents, APlayerFasterThanAllOfThemTakesTheRound) {
  Table t;
  t.engine.prefs().SetString("PlayerName", "Pat");
  t.StartMatch(15);
  ASSERT_TRUE(t.StepToNextDeal());
  // These 53 frames and the tap's own make 54, six short of the earliest possible opponent.
  t.Frames(53);
  t.TapFigure(t.Answer());  // 0.9 s after the deal
  // Ends 204 frames after the deal: past the result at 150, but before the next draw phase at 240
  // replaces the text.
  t.Step(2.5);
  EXPECT_EQ(t.controller->playerPoints, 1);
  EXPECT_EQ(t.OpponentPoints(), 0);
  EXPECT_EQ(t.EventFrames("SomeoneAnsweredCorrectly").size(), 1u);
  EXPECT_EQ(t.Texts("ScreenText").back(), "Point to Pat");
}

TEST(Opponents, AfterAWrongTapTheyStillTakeTheRoundAndALateRightTapIsSilent) {
  Table t;
  t.StartMatch(15);
  ASSERT_TRUE(t.StepToNextDeal());
  t.Step(0.5);
  t.TapFigure(t.WrongFigure());
  // 30 + 1 + 78 frames put this at 109 after the deal, beyond the 105 of the slowest opponent and
  // still inside the 150 of the window.
  t.Step(1.3);  // past the slowest opponent
  EXPECT_EQ(t.OpponentPoints(), 1);
  // Kept before the late tap, so the announcement below also proves that the tap did not change
  // the winner.
  const std::string winner = t.controller->roundWinner;
  const std::int64_t late = t.engine.frameCount() + 1;
  t.TapFigure(t.Answer());
  EXPECT_TRUE(t.AnswerSounds(late).empty());
  EXPECT_EQ(t.controller->playerPoints, 0);
  t.Step(1);
  EXPECT_EQ(t.Texts("ScreenText").back(), "Point to " + winner);
}

TEST(Opponents, CountAPointOnlyWhenTheFigureGaveThemTheRound) {
  Table t;
  t.StartMatch(15);
  ASSERT_TRUE(t.StepToNextDeal());
  // The loop does not open the window again within the round, so an opponent who finishes the
  // search finds it shut.
  t.controller->pickPhase = false;  // the window shut while they were searching
  const std::int64_t since = t.engine.frameCount();
  // Longer than the 1.75 s an opponent can take, so the searches are over by now.
  t.Step(2);
  EXPECT_EQ(t.OpponentPoints(), 0);
  EXPECT_TRUE(t.EventFrames("SomeoneAnsweredCorrectly").empty());
  for (auto& j : t.LinesSince("anim", since)) EXPECT_NE(j["clip"], "EmojiRound");
  // Brings the time since the deal to 3.5 s, after the result at 2.5 s and before the next draw
  // phase at 4 s.
  t.Step(1.5);
  EXPECT_EQ(t.Texts("ScreenText").back(), "Point to ");  // nobody has taken a round yet
}

TEST(Opponents, StayOutOfPractice) {
  Table t;
  t.StartPractice();
  // The table was built with its opponents shown, so it is StartPractice that hides the seats.
  for (GameObject* seat : t.seats) EXPECT_FALSE(seat->activeSelf());
  ASSERT_TRUE(t.StepToNextDeal());
  t.Step(3);
  EXPECT_EQ(t.OpponentPoints(), 0);
  EXPECT_TRUE(t.EventFrames("SomeoneAnsweredCorrectly").empty());
}

// ---- pause -----------------------------------------------------------------

TEST(MatchFlow, APauseFreezesEveryPhaseAndTheOpponents) {
  Table t;
  const std::int64_t f0 = t.engine.frameCount();
  t.StartMatch(15);
  t.Frames(270);  // half a second into the first window
  ASSERT_TRUE(t.controller->pickPhase);
  t.engine.SetTimeScale(0);
  // Frames go on being counted while the time scale is 0, so the 1200 frames below would show up
  // in the trace if a phase still moved.
  const std::int64_t paused = t.engine.frameCount() + 1;
  t.Step(20);
  for (const char* kind : {"text", "event", "anim", "sound"}) EXPECT_TRUE(t.LinesSince(kind, paused).empty()) << kind;
  EXPECT_TRUE(t.controller->pickPhase);
  EXPECT_EQ(t.OpponentPoints(), 0);

  t.engine.SetTimeScale(1);
  const std::int64_t resumed = t.engine.frameCount();
  // 30 of the window's 150 frames passed before the pause, which leaves 120 until the result.
  // These 150 frames reach it and stop before the next draw phase.
  t.Step(2.5);
  EXPECT_EQ(t.OpponentPoints(), 1);
  const auto texts = ScreenTexts(t, f0);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().first + f0, resumed + 120);  // the window's last 2 s, then the results
  EXPECT_EQ(texts.back().second.rfind("Point to ", 0), 0u);
}

// ---- practice --------------------------------------------------------------

TEST(Practice, WaitsForThePlayerAndShowsTheAnswerWhetherRightOrWrong) {
  Table t;
  const std::int64_t f0 = t.engine.frameCount();
  t.StartPractice();
  // Far longer than a pick window in a match; a second card in this time would mean that practice
  // does not wait.
  t.Step(30);
  const Timeline intro = {{0, "Practice Mode"}, {120, "Take your time"}, {180, "Draw Phase"}, {240, " "}};
  EXPECT_EQ(ScreenTexts(t, f0), intro);
  EXPECT_EQ(t.controller->dealtCards(), 1);
  // In practice this flag stays false even while a pick is accepted, so it cannot be used to tell
  // whether the player may answer.
  EXPECT_FALSE(t.controller->pickPhase);

  // Read before the tap, because the next deal replaces the controller's answer.
  const std::string first = t.Answer();
  const std::int64_t wrong = t.engine.frameCount() + 1;
  t.TapFigure(t.WrongFigure());
  EXPECT_EQ(t.AnswerSounds(wrong), std::vector<std::string>{"Error"});
  // In practice the event follows a wrong pick too, and here it simply moves the round on.
  EXPECT_EQ(t.EventFrames("SomeoneAnsweredCorrectly"), std::vector<std::int64_t>{wrong});
  ASSERT_TRUE(t.StepToNextDeal());
  // The answer stays for 90 frames and the draw phase for 60, so the next card comes 150 frames
  // after the pick.
  const Timeline afterWrong = {{0, "The correct answer is " + first}, {90, "Draw Phase"}, {150, " "}};
  EXPECT_EQ(ScreenTexts(t, wrong), afterWrong);
  EXPECT_FALSE(t.controller->pickPhase);

  const std::int64_t right = t.engine.frameCount() + 1;
  const std::string second = t.Answer();
  t.TapFigure(second);
  EXPECT_EQ(t.AnswerSounds(right), std::vector<std::string>{"Correct"});
  EXPECT_EQ(t.Texts("ScreenText", right), std::vector<std::string>{"The correct answer is " + second});
  // Right picks in practice are not scored.
  EXPECT_EQ(t.controller->playerPoints, 0);
}

TEST(Practice, OnlyThePickOfADealtCardCounts) {
  Table t;
  t.StartPractice();
  // Before the first card: during the intro and the draw phase.
  t.Step(1);
  // Frame 61 lies in the intro. The next tap, at frame 212, lies in the draw phase, which runs
  // from 180 to 240.
  t.TapFigure(kFigureNames[0]);
  t.Step(2.5);
  t.TapFigure(kFigureNames[1]);
  ASSERT_TRUE(t.StepToNextDeal());
  EXPECT_TRUE(t.Sounds(0, "Correct").empty());
  EXPECT_TRUE(t.Sounds(0, "Error").empty());
  EXPECT_TRUE(t.EventFrames("SomeoneAnsweredCorrectly").empty());

  // A pick, then more taps before the next card: only the first counts.
  const std::int64_t pick = t.engine.frameCount() + 1;
  t.TapFigure(t.Answer());
  t.TapFigure(t.WrongFigure());
  t.TapFigure(t.Answer());
  // The last tap comes a little over a second after the pick, while the answer is still on screen
  // for its 1.5 s.
  t.Step(1);
  t.TapFigure(t.WrongFigure());
  EXPECT_EQ(t.AnswerSounds(pick), std::vector<std::string>{"Correct"});
  EXPECT_EQ(t.EventFrames("SomeoneAnsweredCorrectly").size(), 1u);
  // Long enough for several deals if any of the extra taps had started a round of its own.
  t.Step(10);
  EXPECT_EQ(t.controller->dealtCards(), 2);           // one pick, one next deal
  EXPECT_EQ(t.Texts("ScreenText", pick).size(), 3u);  // the answer, "Draw Phase", " "
}

}  // namespace
}  // namespace qf::test
