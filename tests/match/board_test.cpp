// The board's reshuffle, the player's taps on figures, and the player's seat.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "table_fixture.h"

namespace qf::test {
namespace {

// Places are looked up by exact x and z, so a reshuffle must hand out the positions recorded here,
// not recomputed ones. Height is compared per slot, because it stays with the slot while the place
// changes.
TEST(Board, AReshuffleGivesEachSlotOneOfThePlacesAndKeepsItsHeight) {
  Table t;
  t.StartMatch(1);
  t.Frames(1);  // the board takes its places on its first frame
  ASSERT_EQ(t.board->positions.size(), 5u);
  std::vector<std::pair<float, float>> places;
  std::vector<float> heights;
  for (GameObject* slot : t.board->figures) {
    places.push_back({slot->position().x, slot->position().z});
    heights.push_back(slot->position().y);
  }
  // Five slots have 5! = 120 orders. With an even shuffle, 3000 tries give each about 25 chances,
  // so missing even one is very unlikely.
  std::set<std::vector<int>> orders;
  for (int shuffle = 0; shuffle < 3000; ++shuffle) {
    t.board->NewPositions(*t.controller);
    std::vector<int> order;
    for (std::size_t i = 0; i < 5; ++i) {
      const Vec3 p = t.board->figures[i]->position();
      ASSERT_EQ(p.y, heights[i]);
      auto it = std::find(places.begin(), places.end(), std::pair{p.x, p.z});
      ASSERT_NE(it, places.end());
      // Entry i is the index of the place slot i now holds: 2, 0, 1, 4, 3 puts slot 0 on the third
      // recorded place.
      order.push_back(static_cast<int>(it - places.begin()));
    }
    ASSERT_EQ(std::set<int>(order.begin(), order.end()).size(), 5u) << "a place given twice";
    orders.insert(order);
  }
  EXPECT_EQ(orders.size(), 120u);  // every order, the one before included
}

// Compares the slots after every frame for 14 seconds at 60 frames a second, and notes the frame
// of each change to match against the trace's StartNewRound frames.
TEST(Board, FiguresMoveOnlyWhenADrawPhaseBegins) {
  Table t;
  t.StartMatch(3);
  auto snapshot = [&] {
    std::vector<Vec3> p;
    for (GameObject* slot : t.board->gameObject().children()) p.push_back(slot->position());
    return p;
  };
  std::vector<std::int64_t> moved;
  auto last = snapshot();
  for (int f = 0; f < 14 * 60; ++f) {
    t.Frames(1);
    auto now = snapshot();
    if (now != last) moved.push_back(t.engine.frameCount());
    last = now;
  }
  const auto draws = t.EventFrames("StartNewRound");
  ASSERT_EQ(draws.size(), 3u);
  // Without this the loop below would pass on a board that never moved. The check runs one way
  // only, since a reshuffle may land on the order it started from and so show no move.
  EXPECT_FALSE(moved.empty());
  for (auto f : moved) EXPECT_TRUE(std::count(draws.begin(), draws.end(), f)) << "moved at frame " << f;
}

// ---- taps ----------------------------------------------------------------------

// A match with the opponents away, standing at the given time after the first deal.
struct Waiting {
  Table t{{.opponents = false}};
  std::int64_t deal = 0;
  explicit Waiting(double afterDeal = 0.5) {
    t.engine.prefs().SetString("PlayerName", "Pat");
    t.StartMatch(15);
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a missing deal is
    // recorded as a failure and the test carries on.
    EXPECT_TRUE(t.StepToNextDeal());
    deal = t.engine.frameCount();
    t.Step(afterDeal);
  }
};

TEST(Taps, ARightTapScoresOnceAndASecondTapDoesNothing) {
  Waiting w;
  Table& t = w.t;
  const std::string answer = t.Answer();
  const std::int64_t before = t.engine.frameCount();
  t.TapFigure(answer);
  EXPECT_EQ(t.controller->playerPoints, 1);
  EXPECT_EQ(t.Texts("PlayerPointsText", before), std::vector<std::string>{"1"});
  EXPECT_EQ(t.EventFrames("SomeoneAnsweredCorrectly").size(), 1u);
  EXPECT_EQ(t.AnswerSounds(before), std::vector<std::string>{"Correct"});
  EXPECT_FALSE(t.controller->pickPhase);
  // Collected as object/clip pairs in a set, because which animation starts first does not matter
  // here.
  std::set<std::string> clips;
  for (auto& j : t.LinesSince("anim", before))
    clips.insert(j["object"].get<std::string>() + "/" + j["clip"].get<std::string>());
  EXPECT_TRUE(clips.count(answer + "/" + answer + "Correct"));
  EXPECT_TRUE(clips.count("PlayerEmoji/EmojiRound"));

  // The since-frame is inclusive, so one is added to leave out the Correct sound of the tap just
  // made: if that ended on frame 400, counting starts at 401.
  const std::int64_t again = t.engine.frameCount() + 1;
  t.TapFigure(answer);
  t.TapFigure(t.WrongFigure());  // the round is gone: other figures are silent too
  EXPECT_EQ(t.controller->playerPoints, 1);
  EXPECT_TRUE(t.AnswerSounds(again).empty());
  t.Step(2.2);
  EXPECT_EQ(t.Texts("ScreenText").back(), "Point to Pat");
}

TEST(Taps, AWrongTapPlaysErrorAndLocksOnlyThatFigure) {
  Waiting w;
  Table& t = w.t;
  const std::string wrong = t.WrongFigure();
  const std::int64_t before = t.engine.frameCount() + 1;
  t.TapFigure(wrong);
  t.TapFigure(wrong);
  // Two taps but one Error: the second finds the figure locked. The pick phase stays open, so the
  // right figure can still score below.
  EXPECT_EQ(t.AnswerSounds(before), std::vector<std::string>{"Error"});
  EXPECT_TRUE(t.FigureNamed(wrong)->alreadyPick);
  EXPECT_TRUE(t.controller->pickPhase);
  EXPECT_EQ(t.controller->playerPoints, 0);
  t.TapFigure(t.Answer());
  EXPECT_EQ(t.AnswerSounds(before), (std::vector<std::string>{"Error", "Correct"}));
  EXPECT_EQ(t.controller->playerPoints, 1);

  // The next card opens every figure again.
  ASSERT_TRUE(t.StepToNextDeal());
  for (const auto& name : kFigureNames) EXPECT_FALSE(t.FigureNamed(name)->alreadyPick);
}

TEST(Keys, OneToFiveAnswerWithTheFigureAtThatPlaceFromTheLeft) {
  Waiting w;
  Table& t = w.t;
  // The places as the player sees them: by where each figure is drawn.
  std::vector<std::pair<float, std::string>> shown;
  // Pairs sort by their first member, so screen x decides the order and index 0 is the leftmost
  // figure.
  for (const auto& name : kFigureNames)
    shown.emplace_back(t.engine.mainCamera()->WorldToScreenPoint(t.FigureObject(name)->position())->x, name);
  std::sort(shown.begin(), shown.end());
  auto keyOf = [&](const std::string& name) {
    // Counts on the digit key codes being consecutive: the leftmost figure gives Digit1, the third
    // Digit3.
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i].second == name) return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + static_cast<int>(i));
    return KeyCode::Escape;
  };
  const std::int64_t before = t.engine.frameCount() + 1;
  t.engine.input().PressKey(keyOf(t.WrongFigure()));
  // Both keys go down before the same frame. The exact sound list below would show an extra entry
  // if this one were answered too.
  t.engine.input().PressKey(KeyCode::Digit6);  // no sixth place
  t.engine.Frame(kFrame);
  // Relies on WrongFigure naming the same figure as when the key was pressed, even though that
  // figure is now locked.
  EXPECT_TRUE(t.FigureNamed(t.WrongFigure())->alreadyPick);
  t.engine.input().PressKey(keyOf(t.Answer()));
  t.engine.Frame(kFrame);
  EXPECT_EQ(t.AnswerSounds(before), (std::vector<std::string>{"Error", "Correct"}));
  EXPECT_EQ(t.controller->playerPoints, 1);
}

TEST(Taps, OutsideThePickWindowTapsDoNothing) {
  struct Moment {
    const char* what;
    double seconds;  // after StartTheGame
  };
  // Intro, "Go!", draw phase, the results of round 1 and the draw of round 2.
  for (const Moment m : {Moment{"intro", 0.5}, {"go", 2.5}, {"draw", 3.5}, {"results", 6.6}, {"draw 2", 8.5}}) {
    SCOPED_TRACE(m.what);
    // A new table for each moment, so the seconds always count from the start of a match and no
    // earlier taps carry over.
    Table t({.opponents = false});
    t.StartMatch(15);
    t.Step(m.seconds);
    // Guards the timings above: if the phases shift and a moment falls inside the pick window, the
    // test stops here.
    ASSERT_FALSE(t.controller->pickPhase);
    const std::int64_t before = t.engine.frameCount() + 1;
    // Tapping all the figures is sure to include the right one, so a tap that got through would
    // score.
    for (const auto& name : kFigureNames) t.TapFigure(name);
    EXPECT_TRUE(t.AnswerSounds(before).empty());
    EXPECT_EQ(t.controller->playerPoints, 0);
    EXPECT_TRUE(t.EventFrames("SomeoneAnsweredCorrectly", before).empty());
  }
}

TEST(Taps, ATapBesideTheFiguresIsIgnored) {
  Waiting w;
  const std::int64_t before = w.t.engine.frameCount() + 1;
  w.t.TapAt({5, 5});
  EXPECT_TRUE(w.t.AnswerSounds(before).empty());
  EXPECT_TRUE(w.t.controller->pickPhase);
}

// The match began with Pat stored, so Nadia can win the round only if the name is read at the tap,
// not kept from the start.
TEST(Taps, TheNameGivenWithATapIsTheOneStoredAtThatMoment) {
  Waiting w;
  w.t.engine.prefs().SetString("PlayerName", "Nadia");
  w.t.TapFigure(w.t.Answer());
  EXPECT_EQ(w.t.controller->roundWinner, "Nadia");
}

TEST(Taps, APausedTableIgnoresTapsInEveryMode) {
  {
    Waiting w;
    w.t.engine.SetTimeScale(0);
    const std::int64_t before = w.t.engine.frameCount() + 1;
    w.t.TapFigure(w.t.WrongFigure());
    w.t.TapFigure(w.t.Answer());
    EXPECT_TRUE(w.t.AnswerSounds(before).empty());
    EXPECT_EQ(w.t.controller->playerPoints, 0);
    // An ignored wrong tap must not lock its figure either, or the player would lose that choice
    // after the pause.
    EXPECT_FALSE(w.t.FigureNamed(w.t.WrongFigure())->alreadyPick);
    w.t.engine.SetTimeScale(1);
    // The same tap now scores, which shows that the pause, not a closed round, silenced the
    // earlier ones.
    w.t.TapFigure(w.t.Answer());
    EXPECT_EQ(w.t.controller->playerPoints, 1);
  }
  {
    Table t;
    t.StartPractice();
    ASSERT_TRUE(t.StepToNextDeal());
    t.engine.SetTimeScale(0);
    const std::int64_t before = t.engine.frameCount() + 1;
    t.TapFigure(t.Answer());
    EXPECT_TRUE(t.AnswerSounds(before).empty());
    EXPECT_TRUE(t.EventFrames("SomeoneAnsweredCorrectly").empty());
  }
}

// ---- the player's seat -----------------------------------------------------------

TEST(PlayerSeat, ShowsTheStoredNameAndRoundEmojiAndAnyStrayIndexAsTheFirstEmoji) {
  struct Case {
    std::optional<int> stored;
    int shown;
  };
  // Indices 0 to 74 are shown as stored; 75, 5000 and -1 fall back to 0, as does a missing value.
  // The first entry spells out Case so the list's element type can be deduced.
  for (const Case c : {Case{std::nullopt, 0}, {3, 3}, {74, 74}, {75, 0}, {5000, 0}, {-1, 0}}) {
    SCOPED_TRACE(c.stored.value_or(-999));
    Table t;
    t.engine.prefs().SetString("PlayerName", "Ana");
    if (c.stored) t.engine.prefs().SetInt("RoundEmoji", *c.stored);
    t.StartMatch(15);
    t.Frames(1);
    EXPECT_EQ(t.player->emoji->sprite(), (Sprite{"emojis", c.shown}));
    EXPECT_EQ(t.player->playerNickname->text(), "Ana");
  }
}

TEST(PlayerSeat, AnAbsentNameIsEmpty) {
  Table t;
  t.StartMatch(15);
  t.Frames(1);
  EXPECT_EQ(t.player->playerNickname->text(), "");
}

}  // namespace
}  // namespace qf::test
