/*
 * Remembers where the slots stood at the start and hands the same places out again in a new order
 * each round. The slots move and the figures stay their children, so the slot order of
 * FigureObjects does not change.
 */
#include "match/figures.h"

#include "match/board_places.h"
#include "match/match_controller.h"
#include "match/rules_draw.h"
#include "rules/place_order.h"

namespace qf {

void Figures::Awake() { gameController = engine().FindObjectOfType<MatchController>(true); }

void Figures::Start() {
  if (gameController) Listen(gameController->StartNewRound, [this](MatchController& s) { NewPositions(s); });
  figures = gameObject().children();
  positions.clear();
  for (GameObject* slot : figures) {
    const Vec3 p = slot->position();
    positions.push_back({p.x, p.z});
  }
}

std::vector<GameObject*> Figures::FigureObjects() const { return SlotFigures(gameObject()); }

void Figures::NewPositions(MatchController&) {
  const std::vector<int> order =
      rules::DrawPlaceOrder(RulesDraw(engine().random()), static_cast<int>(positions.size()));
  for (std::size_t i = 0; i < order.size() && i < figures.size(); ++i) {
    // With order {2, 0, 1}, slot 0 goes to recorded place 2 and slot 1 to place 0.
    const Vec2 place = positions[static_cast<std::size_t>(order[i])];
    const Vec3 now = figures[i]->position();
    figures[i]->SetPosition({place.x, now.y, place.y});  // each slot keeps its height
  }
}

}  // namespace qf
