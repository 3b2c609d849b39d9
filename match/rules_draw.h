#pragma once
// The engine's one shared random source, as the card rules draw from it.
#include "platform/random.h"
#include "rules/random_draw.h"

namespace qf {

inline rules::RandomDraw RulesDraw(Random& random) {
  return [&random](int n) { return random.Range(n); };
}

}  // namespace qf
