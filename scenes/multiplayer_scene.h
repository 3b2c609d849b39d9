#pragma once
// "Multiplayer": the lobby panel in front of the whole online duel.
#include "match/game_modes.h"
#include "online/duel_lengths.h"
#include "platform/engine.h"

namespace qf {

inline constexpr const char* kMultiplayerSceneName = ModeOf(kDuelMode).scene;
// The network template of each peer's player object.
inline constexpr const char* kPlayerTemplateName = "Player";

void BuildMultiplayerScene(Engine& engine, const DuelLengths& lengths = {});

}  // namespace qf
