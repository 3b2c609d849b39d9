#pragma once
// The coins a match or a duel pays, and the "+N" label that shows them: the
// same sum and the same label at the end of both.
#include <string>

#include "match/rounding.h"
#include "platform/ui.h"

namespace qf {

// Points times the mode's factor, in single precision, halves to even.
inline int CoinReward(int points, float factor) { return RoundHalfToEven(static_cast<float>(points) * factor); }

// Shows `coins` (an object whose first child holds the label) with "+amount".
inline void ShowCoinReward(GameObject* coins, int amount) {
  if (!coins) return;
  coins->SetActive(true);
  if (GameObject* label = coins->GetChild(0))
    if (auto* text = label->GetComponent<Text>()) text->SetText("+" + std::to_string(amount));
}

}  // namespace qf
