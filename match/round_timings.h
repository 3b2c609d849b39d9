#pragma once
// How long each step of a round stays on the table, in seconds: one pace for the
// match against the computer, the practice and the online duel.
#include <initializer_list>

namespace qf {

struct RoundTimings {
  float ready = 2.0f;       // "Ready?" (the practice's title) before "Go!"
  float go = 1.0f;          // "Go!" (the practice's "Take your time") before the first round
  float draw = 1.0f;        // "Draw Phase" before the card is dealt
  float pickWindow = 2.5f;  // the match's pick phase: whole, also when the round is taken early
  float result = 1.5f;      // a round's result before the next round
  float winner = 1.5f;      // "The Winner is..." before the winner is named

  // Every wait by `scale`: the same steps in the same order, only quicker or slower.
  constexpr RoundTimings Scaled(float scale) const {
    RoundTimings t = *this;
    for (float* wait : {&t.ready, &t.go, &t.draw, &t.pickWindow, &t.result, &t.winner}) *wait *= scale;
    return t;
  }
};

inline constexpr RoundTimings kRoundTimings{};
// A wait added above is scaled only once Scaled lists it.
static_assert(sizeof(RoundTimings) == 6 * sizeof(float));

}  // namespace qf
