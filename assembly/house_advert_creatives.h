#pragma once
// What the game's own adverts show: its own modes, one after the other.
#include <vector>

#include "content/art.h"
#include "platform/house_ads/house_adverts.h"

namespace qf {

inline std::vector<HouseCreative> HouseAdvertCreatives() {
  return {
      {"15, 30 or 50 rounds", "Beat three quick opponents and earn the mode's star", art::Of(art::kStar)},
      {"Practice", "No clock, no rivals: the answer after every pick", art::Figure(0)},
      {"The challenge", "Ten rounds, one star of its own", art::Of(art::kCoin)},
      {"Online duel", "Ten rounds against a real player", art::Of(art::kDecoration)},
  };
}

}  // namespace qf
