#pragma once
// "Shop": every emoji as a button, the two previews, the balance, the three
// actions and the rewarded advert.
#include "platform/engine.h"

namespace qf {

inline constexpr const char* kShopSceneName = "Shop";

void BuildShopScene(Engine& engine);

}  // namespace qf
