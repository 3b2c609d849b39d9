// Dealt cards: the two rules, the layout of the holders, and when a card goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "table_fixture.h"

namespace qf::test {
namespace {

const Vec3 kPlace0{-0.17f, 0.01f, 0.17f};
const Vec3 kPlace1{0.17f, 0.01f, -0.17f};

struct Holder {
  int figure = -1, colour = -1, place = -1;
  bool overlay = false;
};

int ColourIndex(Color c) {
  for (std::size_t i = 0; i < kFigureColors.size(); ++i)
    if (kFigureColors[i] == c) return static_cast<int>(i);
  return -1;
}

int FigureIndex(const std::string& name) {
  for (std::size_t i = 0; i < kFigureNames.size(); ++i)
    if (kFigureNames[i] == name) return static_cast<int>(i);
  return -1;
}

// What the card shows, read back from its holders as the player would see it.
Holder ReadHolder(const GameObject& card, std::size_t i) {
  const GameObject* h = card.GetChild(i);
  const auto* image = h->GetComponent<SpriteRenderer>();
  Holder out;
  out.figure = image->sprite().list == "figures" ? image->sprite().index : -1;
  out.colour = ColourIndex(image->color());
  const Vec3 p = h->localPosition();
  out.place = p == kPlace0 ? 0 : p == kPlace1 ? 1 : -1;
  out.overlay = h->GetChild(0)->activeSelf();
  return out;
}

// The two rules, told from the card alone: the figure they name, if exactly one.
std::optional<int> Solve(const Holder& a, const Holder& b) {
  const bool ownA = a.figure == a.colour, ownB = b.figure == b.colour;
  if (ownA != ownB) return ownA ? a.figure : b.figure;
  if (ownA) return std::nullopt;
  const std::set<int> shown{a.figure, a.colour, b.figure, b.colour};
  if (shown.size() != 4) return std::nullopt;
  for (int i = 0; i < 5; ++i)
    if (!shown.count(i)) return i;
  return std::nullopt;
}

TEST(CardRules, EveryDealLeadsToItsAnswerAndOnlyToIt) {
  std::set<std::tuple<int, int, int>> rule1Cards;        // (answer, f, c)
  std::set<std::tuple<int, int, int, int>> rule2Orders;  // (d1, d2, d3, d4), the answer being the rest
  std::set<int> answers, flips;
  for (std::uint64_t seed : {1u, 7u, 42u, 1234u}) {
    Table t({.seed = seed});
    const std::size_t before = t.Lines("card").size();
    for (int deal = 0; deal < 1200; ++deal) {
      GameObject& card = t.engine.Instantiate(t.cardTemplate, kCardPosition, {});
      const auto* drawn = card.GetComponent<RandomCard>();
      const int answer = FigureIndex(drawn->correctAnswer);
      const Holder first = ReadHolder(card, 0), second = ReadHolder(card, 1);
      ASSERT_GE(answer, 0);
      ASSERT_EQ(Solve(first, second), answer) << "seed " << seed << " deal " << deal;

      ASSERT_NE(first.place, -1);
      ASSERT_EQ(second.place, 1 - first.place);
      EXPECT_EQ(first.overlay, first.figure == 1);
      EXPECT_EQ(second.overlay, second.figure == 1);

      const bool rule1 = first.figure == first.colour;
      if (rule1) {
        EXPECT_EQ(first.figure, answer);  // under the first rule the answer is always the first holder
        EXPECT_NE(second.colour, answer);
        EXPECT_NE(second.colour, second.figure);
        rule1Cards.insert({answer, second.figure, second.colour});
      } else {
        rule2Orders.insert({first.figure, first.colour, second.figure, second.colour});
      }
      answers.insert(answer);
      flips.insert(first.place);
      t.engine.Destroy(card);
      if (deal % 100 == 0) t.Frames(1);
    }

    // The trace tells the same layout, with figures and colours by name.
    const auto lines = t.Lines("card");
    ASSERT_EQ(lines.size() - before, 1200u);
    for (const auto& line : lines) {
      const auto& h = line["holders"];
      const int rule = line["rule"];
      ASSERT_TRUE(rule == 1 || rule == 2);
      EXPECT_EQ(rule == 1, h[0]["figure"] == h[0]["color"]);
      EXPECT_EQ(h[0]["place"].get<int>() + h[1]["place"].get<int>(), 1);
    }
  }
  EXPECT_EQ(answers.size(), 5u);
  EXPECT_EQ(flips.size(), 2u);
  EXPECT_EQ(rule1Cards.size(), 5u * 12u);  // every (answer, f, c) a first-rule card can have
  EXPECT_EQ(rule2Orders.size(), 120u);     // every order of the four others, for every answer
}

TEST(CardRules, TraceLineMatchesTheHolders) {
  Table t({.seed = 3});
  for (int deal = 0; deal < 50; ++deal) {
    GameObject& card = t.engine.Instantiate(t.cardTemplate, kCardPosition, {});
    const auto line = t.Lines("card").back();
    for (std::size_t i = 0; i < 2; ++i) {
      const Holder h = ReadHolder(card, i);
      EXPECT_EQ(line["holders"][i]["figure"], kFigureNames[static_cast<std::size_t>(h.figure)]);
      EXPECT_EQ(line["holders"][i]["color"], kFigureNames[static_cast<std::size_t>(h.colour)]);
      EXPECT_EQ(line["holders"][i]["place"], h.place);
    }
    EXPECT_EQ(line["answer"], card.GetComponent<RandomCard>()->correctAnswer);
    t.engine.Destroy(card);
  }
}

// ---- the life of a dealt card -----------------------------------------------

bool Present(const Table& t, const std::string& name) { return t.engine.FindObject(name, true) != nullptr; }

std::vector<std::int64_t> Switches(const Table& t, const std::string& object, bool value) {
  std::vector<std::int64_t> frames;
  for (const auto& j : t.Lines("active"))
    if (j["object"] == object && j["value"] == value) frames.push_back(j["f"]);
  return frames;
}

TEST(CardLife, CopiesAreNamedInDealOrderAndTheNextDealRemovesAnUnclaimedCard) {
  Table t({.opponents = false});  // nobody answers, so no card leaves on its own
  t.StartMatch(3);
  ASSERT_TRUE(t.StepToNextDeal());
  const std::int64_t firstDeal = t.engine.frameCount();
  EXPECT_TRUE(Present(t, "Card1"));
  t.Frames(1);  // its first frame: it plays the flip
  EXPECT_EQ(t.Sounds(firstDeal + 1, "FlipCard").size(), 1u);

  const std::size_t handlersWithOneCard = t.controller->NewCard.HandlerCount();
  ASSERT_TRUE(t.StepToNextDeal());
  const std::int64_t secondDeal = t.engine.frameCount();
  EXPECT_EQ(Switches(t, "Card1", false), std::vector<std::int64_t>{secondDeal});
  EXPECT_FALSE(Present(t, "Card1"));  // gone when that frame ended
  EXPECT_TRUE(t.engine.FindObject("Card2") != nullptr);
  EXPECT_TRUE(Switches(t, "Card2", false).empty());  // not hidden by its own deal
  t.Frames(1);
  EXPECT_EQ(t.controller->NewCard.HandlerCount(), handlersWithOneCard);  // the old card's subscriptions went with it
}

TEST(CardLife, TheLastCardIsRemovedSixSecondsAfterItWentLive) {
  Table t({.opponents = false});
  t.StartMatch(1);
  ASSERT_TRUE(t.StepToNextDeal());
  const std::int64_t deal = t.engine.frameCount();
  t.Step(8);
  EXPECT_EQ(Switches(t, "Card1", false), std::vector<std::int64_t>{deal + 1 + 360});
  EXPECT_FALSE(Present(t, "Card1"));
}

TEST(CardLife, ALeavingCardIsRemovedWhenItsAnimationHasTakenItOffTheTable) {
  Table t;
  t.StartMatch(2);
  ASSERT_TRUE(t.StepToNextDeal());
  t.Frames(1);
  const std::size_t handlers = t.controller->SomeoneAnsweredCorrectly.HandlerCount();
  t.Frames(30);
  t.TapFigure(t.Answer());
  const std::int64_t taken = t.engine.frameCount();
  const auto exits = t.LinesSince("anim", taken);
  ASSERT_TRUE(std::any_of(exits.begin(), exits.end(),
                          [](const Json& j) { return j["object"] == "Card1" && j["clip"] == "ExitCard"; }));
  EXPECT_TRUE(Present(t, "Card1"));
  t.Step(Table::kExitLength + 0.05);
  EXPECT_FALSE(Present(t, "Card1"));
  EXPECT_EQ(t.controller->SomeoneAnsweredCorrectly.HandlerCount(), handlers - 1);
}

TEST(CardLife, InPracticeACardStaysUntilPickedThenLeaves) {
  Table t;
  t.StartPractice();
  ASSERT_TRUE(t.StepToNextDeal());
  t.Step(12);  // neither the 6-s timer nor anything else hides it
  ASSERT_NE(t.engine.FindObject("Card1"), nullptr);
  EXPECT_TRUE(Switches(t, "Card1", false).empty());
  t.TapFigure(t.WrongFigure());
  t.Step(Table::kExitLength + 0.05);
  EXPECT_FALSE(Present(t, "Card1"));
  ASSERT_TRUE(t.StepToNextDeal());
  EXPECT_NE(t.engine.FindObject("Card2"), nullptr);
}

TEST(CardLife, AFixedCardFlipsLeavesOnAPointAndIsRemovedAfterSixSeconds) {
  Table t({.opponents = false});
  GameObject& fixed = t.engine.CreateObject("FixedCard");
  fixed.AddComponent<Animator>().states.push_back(
      {"ExitCard",
       AnimationClip{.name = "Out", .length = 10, .loop = false, .position = {}, .euler = {}, .scale = {}}});
  fixed.AddComponent<Card>().correctAnswer = "Star";
  t.StartMatch(1);
  t.Frames(1);
  EXPECT_EQ(t.Sounds(0, "FlipCard").size(), 1u);
  ASSERT_TRUE(t.StepToNextDeal());  // 4 s in
  t.TapFigure(t.Answer());
  const auto anims = t.Lines("anim");
  EXPECT_TRUE(std::any_of(anims.begin(), anims.end(),
                          [](const Json& j) { return j["object"] == "FixedCard" && j["clip"] == "ExitCard"; }));
  EXPECT_TRUE(Present(t, "FixedCard"));  // its leaving clip is longer than its timer
  t.Step(2.5);
  EXPECT_FALSE(Present(t, "FixedCard"));
}

}  // namespace
}  // namespace qf::test
