/*
 * Draws the card's content once, on waking, then ties its removal to the match: the next NewCard
 * or a six-second wait takes it away, whichever comes first, while in practice neither does.
 */
#include "match/random_card.h"

#include "match/card_deal.h"
#include "match/match_controller.h"
#include "match/rules_draw.h"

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
  if (theFigures.size() < static_cast<std::size_t>(rules::kFigureCount)) return;  // the template lacks its figures
  const rules::CardDeal deal = rules::DrawCard(RulesDraw(engine().random()));
  numbers = deal.left;
  correctAnswer = theFigures[static_cast<std::size_t>(deal.answer)].figureName;
  // The two holders take opposite places: flip 0 puts the first at place 0 and the second at 1,
  // flip 1 swaps them.
  LayOutCard(gameObject(), theFigures, spritesPositions, deal.rule, deal.answer, deal.face.first, deal.flip,
             deal.face.second, 1 - deal.flip);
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
