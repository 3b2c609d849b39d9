#pragma once
// The figure board's reshuffle: a new order of its table places.
#include <vector>

#include "rules/random_draw.h"

namespace qf::rules {

// A random order of n places, every order equally likely: slot by slot, one
// draw of n each, a place already given drawn again. Entry i is the place of
// slot i.
std::vector<int> DrawPlaceOrder(const RandomDraw& draw, int n);

}  // namespace qf::rules
