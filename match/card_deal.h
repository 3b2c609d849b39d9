#pragma once
// One card as the two rules draw it, and its layout on a card object. Shared by
// the offline card, which draws itself, and the online one, which the host draws
// and every peer lays out from the host's numbers.
#include <array>
#include <vector>

#include "match/figure_info.h"
#include "platform/engine.h"

namespace qf {

inline constexpr int kCardFigureCount = 5;

struct HolderLook {
  int figure = 0;  // figure index of the image
  int colour = 0;  // figure index of the tint
};

struct CardDeal {
  int rule = 1;    // 1: the answer is shown in its own colour; 2: neither figure is
  int answer = 0;  // figure index
  int flip = 0;    // the first holder's place; the second takes the other
  HolderLook first, second;
};

// Draws, in order: the answer, the rule, the flip, then the holders from the
// pool. `numbers` starts full and ends as the pool that is left.
CardDeal DrawCardDeal(Random& random, std::vector<int>& numbers);

// Sets the card's two holders (its first two sub-objects): image, tint, place,
// and the figure-1 overlay (each holder's first sub-object) on for figure 1 and
// off for any other. Traces the card. The indices must be valid.
void LayOutCard(GameObject& card, const std::vector<FigureInfo>& figures, const std::array<Vec3, 2>& places, int rule,
                int answer, HolderLook first, int firstPlace, HolderLook second, int secondPlace);

}  // namespace qf
