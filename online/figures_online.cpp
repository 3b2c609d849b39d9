/*
 * Records where the figure slots stand at set-up and, on the referee's call, moves them among
 * those recorded places. The gate refuses an order that is not a permutation, so Apply can index
 * the places without checking.
 */
#include "online/figures_online.h"

#include "match/board_places.h"
#include "online/duel_calls.h"
#include "online/game_controller_pvp.h"

namespace qf {

void FiguresOnline::Awake() {
  gameControllerPVP = engine().FindObjectOfType<GameControllerPVP>(true);
  figures = gameObject().children();
  positions.clear();
  order_.clear();
  for (GameObject* slot : figures) {
    const Vec3 p = slot->localPosition();
    positions.push_back({p.x, p.z});
    order_.push_back(static_cast<int>(order_.size()));
  }
  view_ = GetComponent<NetworkView>();
  if (!view_) return;
  namespace d = net::duel;
  auto order = [](auto... places) { return std::vector<int>{places.value...}; };
  OnRefereeCall(
      *view_, d::kSetPlaces,
      [this, order](d::Round, auto... places) -> std::string {
        return IsOrder(order(places...)) ? "" : "not an order of the table's places";
      },
      [this, order](d::Round, auto... places) { Apply(order(places...)); });
}

std::vector<GameObject*> FiguresOnline::FigureObjects() const { return SlotFigures(gameObject()); }

bool FiguresOnline::IsOrder(const std::vector<int>& order) const {
  if (order.size() != positions.size()) return false;
  std::vector<bool> given(positions.size(), false);
  for (int place : order) {
    // Equal sizes and no repeats together mean each place is used once. With three places, {2, 0,
    // 1} passes and {0, 0, 1} fails at its second entry.
    if (place < 0 || static_cast<std::size_t>(place) >= positions.size() || given[static_cast<std::size_t>(place)])
      return false;
    given[static_cast<std::size_t>(place)] = true;
  }
  return true;
}

void FiguresOnline::Apply(const std::vector<int>& order) {
  order_ = order;
  for (std::size_t i = 0; i < order.size() && i < figures.size(); ++i) {
    // Places come from the set-up record, not from where the slots stand now, so orders do not add
    // up over the rounds.
    const Vec2 place = positions[static_cast<std::size_t>(order[i])];
    const Vec3 now = figures[i]->localPosition();
    figures[i]->SetLocalPosition({place.x, now.y, place.y});  // each slot keeps its height
  }
}

}  // namespace qf
