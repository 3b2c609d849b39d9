#pragma once
// What the game's own adverts show: its own modes, one after the other, each
// with the headline and the line of its row in the mode table.
#include <vector>

#include "content/art.h"
#include "match/game_modes.h"
#include "platform/house_ads/house_adverts.h"

namespace qf {

inline std::vector<HouseCreative> HouseAdvertCreatives() {
  struct Advertised {
    const GameMode& mode;
    Sprite picture;
  };
  const Advertised shown[] = {
      {ModeOf("15rounds"), art::Of(art::kStar)},
      {ModeOf(kPracticeMode), art::Figure(0)},
      {ModeOf(kChallengeMode), art::Of(art::kCoin)},
      {ModeOf(kDuelMode), art::Of(art::kDecoration)},
  };
  std::vector<HouseCreative> creatives;
  for (const Advertised& a : shown) creatives.push_back({a.mode.headline, a.mode.pitch, a.picture});
  return creatives;
}

}  // namespace qf
