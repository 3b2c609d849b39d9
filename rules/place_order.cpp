/*
 * Builds a random permutation by redrawing repeats, so it can take more than n draws.
 */
#include "rules/place_order.h"

#include <algorithm>
#include <cstddef>

namespace qf::rules {

std::vector<int> DrawPlaceOrder(const RandomDraw& draw, int n) {
  std::vector<int> order;
  // A negative n yields an empty order.
  std::vector<bool> given(static_cast<std::size_t>(std::max(n, 0)), false);
  for (int i = 0; i < n; ++i) {
    int a = draw(n);
    while (given[static_cast<std::size_t>(a)]) a = draw(n);
    given[static_cast<std::size_t>(a)] = true;
    order.push_back(a);
  }
  return order;
}

}  // namespace qf::rules
