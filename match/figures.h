#pragma once
// The board: one object whose sub-objects are the figure slots. At the start of
// every draw phase it gives the slots new places among the table's places.
#include <vector>

#include "platform/engine.h"

namespace qf {

class MatchController;

class Figures : public Component {
 public:
  std::vector<GameObject*> figures;  // the slots, in scene order; each slot's first child is the figure
  std::vector<Vec2> positions;       // the table places: (x, z) of each slot at the first frame
  MatchController* gameController = nullptr;

  void Awake() override;
  void Start() override;
  void NewPositions(MatchController& sender);
  // The figure objects, in slot order: each slot's first child. Valid from the
  // board's set-up on, before `figures` is filled.
  std::vector<GameObject*> FigureObjects() const;
};

}  // namespace qf
