// The board's reshuffle: every slot a place of its own, drawn one at a time.
#include "rules/place_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "draws.h"

namespace qf::rules {
namespace {

using test::Script;
using test::Seeded;

TEST(PlaceOrder, APlaceAlreadyGivenIsDrawnAgainUntilAFreeOneComes) {
  Script script({1, 1, 1, 0, 0, 1, 2});
  EXPECT_EQ(DrawPlaceOrder(script.Draw(), 3), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(script.asks(), std::vector<int>(7, 3));  // every retry is a draw of its own
}

TEST(PlaceOrder, NoPlacesAskForNoDraws) {
  Script script({});
  EXPECT_TRUE(DrawPlaceOrder(script.Draw(), 0).empty());
  EXPECT_TRUE(script.asks().empty());
}

TEST(PlaceOrder, EveryOrderOfFivePlacesComesUp) {
  std::set<std::vector<int>> orders;
  Seeded source(7);
  const RandomDraw draw = source.Draw();
  for (int i = 0; i < 3000; ++i) {
    std::vector<int> order = DrawPlaceOrder(draw, 5);
    orders.insert(order);
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  }
  EXPECT_EQ(orders.size(), 120u);
}

}  // namespace
}  // namespace qf::rules
