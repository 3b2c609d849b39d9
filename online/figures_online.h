#pragma once
// The duel's figure set: the server's referee reshuffles the figure slots among
// the table places at each round and sends both games the order, so both see
// the figures in the same places.
#include <vector>

#include "platform/engine.h"
#include "platform/network.h"

namespace qf {

class GameControllerPVP;

class FiguresOnline : public Component {
 public:
  std::vector<GameObject*> figures;  // the slots: the set's direct sub-objects, in order
  std::vector<Vec2> positions;       // each slot's local (x, z) at set-up: the table places
  GameControllerPVP* gameControllerPVP = nullptr;

  void Awake() override;
  // The figure objects in slot order: each slot's first sub-object.
  std::vector<GameObject*> FigureObjects() const;
  // Entry i: the place of slot i.
  const std::vector<int>& placeOrder() const { return order_; }

 private:
  void Apply(const std::vector<int>& order);
  // Only an order that gives every slot a place of its own fits.
  bool IsOrder(const std::vector<int>& order) const;

  NetworkView* view_ = nullptr;
  std::vector<int> order_;
};

}  // namespace qf
