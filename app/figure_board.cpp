/*
 * Looks up the active match controller and the board of figures in the engine and gathers the
 * current answer and the figure objects into one FigureBoard. The first missing piece ends the
 * search with a problem text, before either is filled in.
 */
#include "app/figure_board.h"

#include "match/figures.h"
#include "match/match_controller.h"

namespace qf {

FigureBoard FindMatchBoard(Engine& engine) {
  FigureBoard board;
  const auto* controller = engine.FindObjectOfType<MatchController>();
  if (!controller) {
    board.problem = "no game controller is active";
    return board;
  }
  if (controller->theAnswer.empty()) {
    board.problem = "the game controller has no current answer";
    return board;
  }
  const auto* figures = engine.FindObjectOfType<Figures>();
  if (!figures) {
    board.problem = "no board of figures is active";
    return board;
  }
  board.answer = controller->theAnswer;
  board.figures = figures->FigureObjects();
  return board;
}

}  // namespace qf
