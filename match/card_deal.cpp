/*
 * Draws the numbers of a card and shows them on its two holders. DrawCardDeal touches no scene
 * object, so its result can be laid out elsewhere by LayOutCard, which uses no randomness.
 */
#include "match/card_deal.h"

#include "platform/ui.h"

namespace qf {

namespace {

constexpr int kOverlaidFigure = 1;

// Removes what it draws, so later draws can't repeat it. The pool must not be empty.
int Take(Random& random, std::vector<int>& pool) {
  const int p = random.Range(static_cast<int>(pool.size()));
  const int value = pool[static_cast<std::size_t>(p)];
  pool.erase(pool.begin() + p);
  return value;
}

// Leaves the value in the pool, unlike Take.
int Peek(Random& random, const std::vector<int>& pool) {
  return pool[static_cast<std::size_t>(random.Range(static_cast<int>(pool.size())))];
}

void LayHolder(GameObject& card, std::size_t index, const std::vector<FigureInfo>& figures, HolderLook look,
               Vec3 place) {
  GameObject* holder = card.GetChild(index);
  if (!holder) return;
  if (auto* image = holder->GetComponent<SpriteRenderer>()) {
    image->SetSprite(figures[static_cast<std::size_t>(look.figure)].figureSprite);
    image->SetColor(figures[static_cast<std::size_t>(look.colour)].figureColor);
  }
  holder->SetLocalPosition(place);
  // Only a change is made: a card used again must not keep the last card's overlay.
  if (GameObject* overlay = holder->GetChild(0))
    if (overlay->activeSelf() != (look.figure == kOverlaidFigure)) overlay->SetActive(look.figure == kOverlaidFigure);
}

}  // namespace

CardDeal DrawCardDeal(Random& random, std::vector<int>& numbers) {
  CardDeal deal;
  deal.answer = random.Range(kCardFigureCount);
  deal.rule = random.Range(2) + 1;
  deal.flip = random.Range(2);
  numbers = {0, 1, 2, 3, 4};
  numbers.erase(numbers.begin() + deal.answer);
  // With answer 2 the pool is {0, 1, 3, 4}. If 3 is the wrong figure, its colour comes from {0, 1,
  // 4}, so the second holder shows neither the answer nor a figure in its own colour.
  if (deal.rule == 1) {
    const int wrong = Take(random, numbers);
    deal.first = {deal.answer, deal.answer};
    deal.second = {wrong, Peek(random, numbers)};
  } else {
    // Three draws leave one number, which Peek must return. The four wrong figures thus each
    // appear once, as image or colour, and the answer is the one missing from the card.
    const int d1 = Take(random, numbers);
    const int d2 = Take(random, numbers);
    const int d3 = Take(random, numbers);
    deal.first = {d1, d2};
    deal.second = {d3, Peek(random, numbers)};
  }
  return deal;
}

void LayOutCard(GameObject& card, const std::vector<FigureInfo>& figures, const std::array<Vec3, 2>& places, int rule,
                int answer, HolderLook first, int firstPlace, HolderLook second, int secondPlace) {
  LayHolder(card, 0, figures, first, places[static_cast<std::size_t>(firstPlace)]);
  LayHolder(card, 1, figures, second, places[static_cast<std::size_t>(secondPlace)]);
  auto name = [&](int i) { return figures[static_cast<std::size_t>(i)].figureName; };
  card.engine().trace().Card(rule, name(answer), {name(first.figure), name(first.colour), firstPlace},
                             {name(second.figure), name(second.colour), secondPlace});
}

}  // namespace qf
