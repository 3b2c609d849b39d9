// The two rules on cards of every kind, and the cards the drawing deals.
#include "rules/card_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "draws.h"

namespace qf::rules {

// Failures name the card as the rules read it.
void PrintTo(const CardFace& c, std::ostream* out) {
  *out << "{" << c.first.figure << " in " << c.first.colour << ", " << c.second.figure << " in " << c.second.colour
       << "}";
}
void PrintTo(const Ruling& r, std::ostream* out) {
  *out << "rule " << static_cast<int>(r.rule) << " names " << r.answer;
}

namespace {

using test::Script;
using test::Seeded;

struct RulesCase {
  std::string what;
  CardFace card;
  std::optional<int> byOwnColour, byAbsent;
};

const RulesCase kRulesCases[] = {
    {"the first holder in its own colour", {{2, 2}, {0, 4}}, 2, std::nullopt},
    {"the second holder in its own colour", {{0, 4}, {3, 3}}, 3, std::nullopt},
    {"the other figure tinted with the answer's colour", {{1, 1}, {4, 1}}, 1, std::nullopt},
    {"two figures in their own colours name neither", {{0, 0}, {3, 3}}, std::nullopt, std::nullopt},
    {"one figure twice in its own colour names it", {{2, 2}, {2, 2}}, 2, std::nullopt},
    {"four figures none in its own colour name the fifth", {{0, 1}, {2, 3}}, std::nullopt, 4},
    {"the fifth may be the first figure", {{4, 3}, {2, 1}}, std::nullopt, 0},
    {"a figure shown twice leaves two out", {{0, 1}, {0, 2}}, std::nullopt, std::nullopt},
    {"two figures in each other's colours leave three out", {{0, 1}, {1, 0}}, std::nullopt, std::nullopt},
    {"a figure past the last", {{5, 5}, {0, 1}}, std::nullopt, std::nullopt},
    {"a figure before the first", {{-1, 2}, {3, 4}}, std::nullopt, std::nullopt},
};

void PrintTo(const RulesCase& c, std::ostream* out) { *out << c.what; }

class RulesTable : public ::testing::TestWithParam<RulesCase> {};

TEST_P(RulesTable, EachRuleNamesItsFigureAndJudgingTakesTheOneThatDoes) {
  const RulesCase& c = GetParam();
  EXPECT_EQ(AnswerByRule(c.card, Rule::OwnColour), c.byOwnColour);
  EXPECT_EQ(AnswerByRule(c.card, Rule::Absent), c.byAbsent);
  std::optional<Ruling> expected;
  if (c.byOwnColour) expected = Ruling{Rule::OwnColour, *c.byOwnColour};
  if (c.byAbsent) expected = Ruling{Rule::Absent, *c.byAbsent};
  EXPECT_EQ(Judge(c.card), expected);
}

INSTANTIATE_TEST_SUITE_P(Cards, RulesTable, ::testing::ValuesIn(kRulesCases), [](const auto& p) {
  std::string name = p.param.what;
  std::replace_if(
      name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
});

// The draws are asked for in a fixed order, each of a fixed range: a seed replays the same cards
// wherever the rules run, and the offline match's recorded games stay as they were.
struct ScriptCase {
  std::string what;
  std::vector<int> draws;
  std::vector<int> asks;
  CardDeal deal;
};

TEST(CardDrawing, AsksForItsDrawsInOrderAndLaysTheCardOutFromThem) {
  const ScriptCase cases[] = {
      {"first rule",
       {3, 0, 1, 2, 1},  // answer 3, rule 1, flip 1; of {0, 1, 2, 4} take the third; of {0, 1, 4} the second
       {5, 2, 2, 4, 3},
       {Rule::OwnColour, 3, 1, {{3, 3}, {2, 1}}, {0, 1, 4}}},
      {"second rule",
       {0, 1, 0, 3, 0, 1, 0},  // answer 0, rule 2, flip 0; of {1, 2, 3, 4} take 4, then 1, then 3; 2 is left
       {5, 2, 2, 4, 3, 2, 1},
       {Rule::Absent, 0, 0, {{4, 1}, {3, 2}}, {2}}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.what);
    Script script(c.draws);
    const CardDeal deal = DrawCard(script.Draw());
    EXPECT_EQ(script.asks(), c.asks);
    EXPECT_EQ(deal.rule, c.deal.rule);
    EXPECT_EQ(deal.answer, c.deal.answer);
    EXPECT_EQ(deal.flip, c.deal.flip);
    EXPECT_EQ(deal.face, c.deal.face);
    EXPECT_EQ(deal.left, c.deal.left);
  }
}

TEST(CardDrawing, EveryCardLeadsToItsAnswerByItsRuleAloneAndEveryLayoutComesUp) {
  constexpr int kDeals = 24000;
  std::map<int, int> answers, flips;
  std::map<Rule, int> rules;
  std::set<std::tuple<int, int, int>> ownColourCards;  // (answer, other figure, its colour)
  std::set<std::array<int, 4>> absentOrders;           // (d1, d2, d3, d4), the answer being the rest
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    Seeded source(seed);
    const RandomDraw draw = source.Draw();
    for (int i = 0; i < kDeals / 40; ++i) {
      const CardDeal deal = DrawCard(draw);
      const CardFace& f = deal.face;
      ASSERT_EQ(Judge(f), (Ruling{deal.rule, deal.answer})) << "seed " << seed << " deal " << i;
      const Rule other = deal.rule == Rule::OwnColour ? Rule::Absent : Rule::OwnColour;
      ASSERT_EQ(AnswerByRule(f, other), std::nullopt) << "seed " << seed << " deal " << i;
      ASSERT_TRUE(deal.flip == 0 || deal.flip == 1);
      ASSERT_EQ(std::count(deal.left.begin(), deal.left.end(), deal.answer), 0);
      ASSERT_TRUE(std::is_sorted(deal.left.begin(), deal.left.end()));
      if (deal.rule == Rule::OwnColour) {
        ASSERT_EQ(f.first.figure, deal.answer);  // under the first rule the answer is always the first holder
        ASSERT_EQ(deal.left.size(), 3u);
        ownColourCards.insert({deal.answer, f.second.figure, f.second.colour});
      } else {
        ASSERT_EQ(deal.left, std::vector<int>{f.second.colour});
        absentOrders.insert({f.first.figure, f.first.colour, f.second.figure, f.second.colour});
      }
      ++answers[deal.answer];
      ++flips[deal.flip];
      ++rules[deal.rule];
    }
  }
  EXPECT_EQ(ownColourCards.size(), 5u * 12u);  // every answer with every other figure in every third colour
  EXPECT_EQ(absentOrders.size(), 120u);        // every order of the four others, for every answer
  // Even chances: within 6% of the share, far wider than the spread of this many deals.
  auto even = [](const auto& counts, int ways) {
    for (const auto& [value, count] : counts)
      EXPECT_NEAR(count, kDeals / ways, kDeals / ways * 0.06) << static_cast<int>(value);
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(ways));
  };
  even(answers, 5);
  even(flips, 2);
  even(rules, 2);
}

}  // namespace
}  // namespace qf::rules
