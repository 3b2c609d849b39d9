// The game's own adverts show exactly the modes whose row has a headline, each with its row's words.
#include "assembly/house_advert_creatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qf {
namespace {

TEST(HouseAdvertCreatives, ShowEveryModeWithAHeadlineOnceInItsRowsWords) {
  const std::vector<HouseCreative> creatives = HouseAdvertCreatives();
  for (const GameMode& mode : kGameModes) {
    SCOPED_TRACE(mode.key);
    const auto shows = [&](const HouseCreative& c) { return c.headline == mode.headline && c.line == mode.pitch; };
    const auto count = std::count_if(creatives.begin(), creatives.end(), shows);
    EXPECT_EQ(count, *mode.headline ? 1 : 0);
  }
  const auto modeOf = [](const HouseCreative& c) {
    return std::any_of(kGameModes.begin(), kGameModes.end(),
                       [&](const GameMode& m) { return c.headline == m.headline; });
  };
  for (const HouseCreative& c : creatives) EXPECT_TRUE(modeOf(c)) << c.headline;
}

}  // namespace
}  // namespace qf
