/*
 * Deals the card's figures as soon as the copy wakes. Outside practice, a new card or a six-second
 * wait then removes it; in practice neither does.
 */
#include "match/random_card.h"

#include "match/card_deal.h"
#include "match/match_controller.h"

namespace qf {

void RandomCard::Awake() {
  Draw();  // before anything else reads the card
  TableCard::Awake();
}

void RandomCard::Start() {
  TableCard::Start();
  if (gameController) Listen(gameController->NewCard, [this](MatchController& s) { OnNewCard(s); });
}

void RandomCard::Draw() {
  if (theFigures.size() < static_cast<std::size_t>(kCardFigureCount)) return;  // the template lacks its figures
  const CardDeal deal = DrawCardDeal(engine().random(), numbers);
  correctAnswer = theFigures[static_cast<std::size_t>(deal.answer)].figureName;
  // Passing flip and 1 - flip keeps the two places apart: flip 0 gives 0 and 1, flip 1 gives 1 and
  // 0.
  LayOutCard(gameObject(), theFigures, spritesPositions, deal.rule, deal.answer, deal.first, deal.flip, deal.second,
             1 - deal.flip);
}

void RandomCard::OnNewCard(MatchController&) {
  if (!Practice()) Remove();
}

Routine RandomCard::HideCard() {
  if (Practice()) co_return;
  co_await Wait(6.0f);
  Remove();
}

bool RandomCard::Practice() const { return gameController && gameController->InPractice(); }

}  // namespace qf
