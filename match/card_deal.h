#pragma once
// A card's layout on a card object, as the rules drew it. Shared by the offline
// card, which draws itself, and the online one, which the host draws and every
// peer lays out from the host's numbers.
#include <array>
#include <vector>

#include "match/figure_info.h"
#include "platform/engine.h"
#include "rules/card_rules.h"

namespace qf {

// Sets the card's two holders (its first two sub-objects): image, tint, place,
// and the figure-1 overlay (each holder's first sub-object) on for figure 1 and
// off for any other. Traces the card. The indices must be valid.
void LayOutCard(GameObject& card, const std::vector<FigureInfo>& figures, const std::array<Vec3, 2>& places,
                rules::Rule rule, int answer, rules::HolderLook first, int firstPlace, rules::HolderLook second,
                int secondPlace);

}  // namespace qf
