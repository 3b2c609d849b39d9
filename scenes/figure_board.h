#pragma once
// What `tap-answer` and `tap-wrong` need to know about the game on the table:
// the active controller's current answer and the figures in board order. The
// script runner takes the look-up as a function, so it does not depend on one
// controller; FindMatchBoard serves the offline match and the duel.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace qf {

struct FigureBoard {
  std::string answer;                // a figure name
  std::vector<GameObject*> figures;  // in board order
  std::string problem;               // why there is no board to play on; empty when there is
};

using FigureBoardLookup = std::function<FigureBoard(Engine&)>;

// The active controller's answer and the figures of its board: an offline
// controller's (MatchController, Figures) or the duel's (GameControllerPVP, FiguresOnline).
FigureBoard FindMatchBoard(Engine& engine);

}  // namespace qf
