/*
 * Looks for an offline controller first, then the duel's, and reads the answer from it and the
 * figures from the matching board type.
 */
#include "scenes/figure_board.h"

#include "match/figures.h"
#include "match/match_controller.h"
#include "online/figures_online.h"
#include "online/game_controller_pvp.h"

namespace qf {

namespace {

template <class Board>
FigureBoard Read(Engine& engine, const std::string& answer) {
  FigureBoard board;
  // With the board missing too, this is the problem reported.
  if (answer.empty()) {
    board.problem = "the game controller has no current answer";
    return board;
  }
  const auto* figures = engine.FindObjectOfType<Board>();
  if (!figures) {
    board.problem = "no board of figures is active";
    return board;
  }
  // Filled only once both checks have passed, so a result with a problem carries no answer or
  // figures.
  board.answer = answer;
  board.figures = figures->FigureObjects();
  return board;
}

}  // namespace

FigureBoard FindMatchBoard(Engine& engine) {
  if (const auto* controller = engine.FindObjectOfType<MatchController>())
    return Read<Figures>(engine, controller->theAnswer);
  if (const auto* duel = engine.FindObjectOfType<GameControllerPVP>())
    return Read<FiguresOnline>(engine, duel->duel().theAnswer());
  FigureBoard none;
  none.problem = "no game controller is active";
  return none;
}

}  // namespace qf
