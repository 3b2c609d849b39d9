/*
 * Gives each duel phase the name that the call gates put in their refusals.
 */
#include "online/duel_state.h"

namespace qf {

const char* PhaseName(DuelPhase phase) {
  switch (phase) {
    case DuelPhase::Waiting:
      return "waiting";
    case DuelPhase::Intro:
      return "intro";
    case DuelPhase::Draw:
      return "draw";
    case DuelPhase::Pick:
      return "pick";
    case DuelPhase::RoundOver:
      return "round over";
    case DuelPhase::Ended:
      return "ended";
    case DuelPhase::Stopped:
      return "stopped";
  }
  // Reached only by a value that matches no named phase.
  return "?";
}

}  // namespace qf
