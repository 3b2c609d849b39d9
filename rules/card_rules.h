#pragma once
// The card of the game: two of the five figures, each drawn in the colour of a
// figure, and the two rules that lead from what the card shows to one figure.
// They hold nothing but the standard library, so that every side that deals or
// judges a card can link them, the room server as well as the game.
#include <optional>
#include <vector>

#include "rules/random_draw.h"

namespace qf::rules {

inline constexpr int kFigureCount = 5;  // figure indices 0 to 4

// The values are the rules' numbers as the player learns them.
enum class Rule {
  OwnColour = 1,  // one figure is drawn in its own colour: the answer is that figure
  Absent = 2,     // neither is: the answer is the one figure neither shown nor whose colour is shown
};

struct HolderLook {
  int figure = 0;  // figure index of the image
  int colour = 0;  // figure index of the tint
  bool operator==(const HolderLook&) const = default;
};

// What a card shows: its two figure holders.
struct CardFace {
  HolderLook first, second;
  bool operator==(const CardFace&) const = default;
};

struct CardDeal {
  Rule rule = Rule::OwnColour;
  int answer = 0;  // figure index
  int flip = 0;    // the card place of the first holder; the second takes 1 - flip
  CardFace face;
  std::vector<int> left;  // the figure indices the drawing left in its pool, in increasing order
};

struct Ruling {
  Rule rule = Rule::OwnColour;
  int answer = 0;
  bool operator==(const Ruling&) const = default;
};

bool IsFigure(int index);

// Draws a card that leads to its answer by its rule and by no other way. The
// draws, in order: the answer (of 5), the rule (of 2), the flip (of 2), then
// the holders from the pool of the four other figures, each taken out by
// position: under the first rule the second figure (of 4) and its colour (of
// the 3 left, not taken out); under the second the first figure (of 4), its
// colour (of 3), the second figure (of 2) and its colour (of 1).
CardDeal DrawCard(const RandomDraw& draw);

// The figure the rule names on this card; none when the rule does not apply or
// names no single figure.
std::optional<int> AnswerByRule(const CardFace& card, Rule rule);

// The one rule that names a figure on this card, and that figure; none for a
// card the rules cannot answer. The two rules never both apply.
std::optional<Ruling> Judge(const CardFace& card);

}  // namespace qf::rules
