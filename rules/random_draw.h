#pragma once
// Where the rules take their chances from. The caller owns the source; the
// rules ask it for one draw at a time, in an order they keep fixed, so that one
// seed deals the same cards wherever the rules run.
#include <functional>

namespace qf::rules {

// One uniform draw of a whole number from 0 to n - 1.
using RandomDraw = std::function<int(int n)>;

}  // namespace qf::rules
