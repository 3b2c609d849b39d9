#include "rules/card_rules.h"

#include <array>
#include <cstddef>

namespace qf::rules {

namespace {

int Take(const RandomDraw& draw, std::vector<int>& pool) {
  const auto p = static_cast<std::size_t>(draw(static_cast<int>(pool.size())));
  const int value = pool[p];
  pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(p));
  return value;
}

int Peek(const RandomDraw& draw, const std::vector<int>& pool) {
  return pool[static_cast<std::size_t>(draw(static_cast<int>(pool.size())))];
}

bool InOwnColour(HolderLook h) { return h.figure == h.colour; }

}  // namespace

bool IsFigure(int index) { return index >= 0 && index < kFigureCount; }

CardDeal DrawCard(const RandomDraw& draw) {
  CardDeal deal;
  deal.answer = draw(kFigureCount);
  deal.rule = draw(2) == 0 ? Rule::OwnColour : Rule::Absent;
  deal.flip = draw(2);
  std::vector<int>& pool = deal.left;
  for (int i = 0; i < kFigureCount; ++i)
    if (i != deal.answer) pool.push_back(i);
  if (deal.rule == Rule::OwnColour) {
    // The colour comes from the pool the two figures left: it is neither's, so only the answer is in its own.
    const int other = Take(draw, pool);
    deal.face = {{deal.answer, deal.answer}, {other, Peek(draw, pool)}};
  } else {
    // Four different figures, the answer not among them, none in its own colour.
    const int d1 = Take(draw, pool);
    const int d2 = Take(draw, pool);
    const int d3 = Take(draw, pool);
    deal.face = {{d1, d2}, {d3, Peek(draw, pool)}};
  }
  return deal;
}

std::optional<int> AnswerByRule(const CardFace& card, Rule rule) {
  const HolderLook a = card.first, b = card.second;
  for (int index : {a.figure, a.colour, b.figure, b.colour})
    if (!IsFigure(index)) return std::nullopt;
  if (rule == Rule::OwnColour) {
    if (InOwnColour(a) && InOwnColour(b)) {
      if (a.figure == b.figure) return a.figure;  // the same figure twice names it still
      return std::nullopt;
    }
    if (InOwnColour(a)) return a.figure;
    if (InOwnColour(b)) return b.figure;
    return std::nullopt;
  }
  if (InOwnColour(a) || InOwnColour(b)) return std::nullopt;
  std::array<bool, kFigureCount> shown{};
  for (int index : {a.figure, a.colour, b.figure, b.colour}) shown[static_cast<std::size_t>(index)] = true;
  std::optional<int> absent;
  for (int i = 0; i < kFigureCount; ++i) {
    if (shown[static_cast<std::size_t>(i)]) continue;
    if (absent) return std::nullopt;  // two figures left out: the card names neither
    absent = i;
  }
  return absent;
}

std::optional<Ruling> Judge(const CardFace& card) {
  for (Rule rule : {Rule::OwnColour, Rule::Absent})
    if (const auto answer = AnswerByRule(card, rule)) return Ruling{rule, *answer};
  return std::nullopt;
}

}  // namespace qf::rules
