#pragma once
// How long an online duel runs: its number of rounds and the pace of its waits.
// Lengths only: the calls, their checks and their order are the same whatever
// these are (tests play shortened duels over the wall clock with them). Both
// games of a duel need the same rounds: each counts them down on its own.
#include <cstdint>

#include "match/game_modes.h"
#include "match/round_timings.h"

namespace qf {

struct DuelLengths {
  std::int32_t rounds = ModeOf(kDuelMode).rounds;
  float waitScale = 1;  // of every wait of match/round_timings.h; 1 is the game's own pace

  RoundTimings timings() const { return kRoundTimings.Scaled(waitScale); }
};

}  // namespace qf
