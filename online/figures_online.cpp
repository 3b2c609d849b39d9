#include "online/figures_online.h"

#include "match/board_places.h"
#include "match/rules_draw.h"
#include "online/game_controller_pvp.h"
#include "rules/place_order.h"

namespace qf {

void FiguresOnline::Awake() {
  gameControllerPVP = engine().FindObjectOfType<GameControllerPVP>(true);
  if (gameControllerPVP) Listen(gameControllerPVP->StartNewRound, [this](GameControllerPVP& s) { NewPositions(s); });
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
  // The host reshuffles its own table once a round; others' places follow its state.
  view_->OnGatedRpc<>(
      "UpdateRandomValue", RpcTarget::Host,
      [](const RpcCall& c) -> std::string { return c.local ? "" : "not the host's own"; },
      [this](const RpcCall&) { UpdateRandomValue(); });
  view_->writeState = [this](StateWriter& out) {
    for (int place : order_) out.Int(place);
  };
  view_->readState = [this](StateReader& in) { return ReadState(in); };
}

std::vector<GameObject*> FiguresOnline::FigureObjects() const { return SlotFigures(gameObject()); }

void FiguresOnline::NewPositions(GameControllerPVP&) {
  if (view_ && view_->IsMine()) view_->Rpc("UpdateRandomValue", RpcTarget::Host);
}

void FiguresOnline::UpdateRandomValue() {
  Apply(rules::DrawPlaceOrder(RulesDraw(engine().random()), static_cast<int>(positions.size())));
}

void FiguresOnline::Apply(const std::vector<int>& order) {
  order_ = order;
  for (std::size_t i = 0; i < order.size() && i < figures.size(); ++i) {
    const Vec2 place = positions[static_cast<std::size_t>(order[i])];
    const Vec3 now = figures[i]->localPosition();
    figures[i]->SetLocalPosition({place.x, now.y, place.y});  // each slot keeps its height
  }
}

bool FiguresOnline::ReadState(StateReader& in) {
  // Only an order that gives every slot a place of its own is taken.
  std::vector<int> order;
  std::vector<bool> given(positions.size(), false);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const auto place = in.Int();
    if (!place || *place < 0 || static_cast<std::size_t>(*place) >= positions.size() ||
        given[static_cast<std::size_t>(*place)])
      return false;
    given[static_cast<std::size_t>(*place)] = true;
    order.push_back(*place);
  }
  if (!in.AtEnd()) return false;
  if (order != order_) Apply(order);
  return true;
}

}  // namespace qf
