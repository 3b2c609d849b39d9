#pragma once
// "Multiplayer": where the online duel will stand. For now a screen that says
// so and leads back to the menu.
#include "platform/engine.h"

namespace qf {

inline constexpr const char* kMultiplayerSceneName = "Multiplayer";

void BuildMultiplayerScene(Engine& engine);

}  // namespace qf
