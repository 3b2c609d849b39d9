#pragma once
// "Challenge": a 10-round match against the three opponents, driven by the
// second offline controller, with a star of its own.
#include "match/game_modes.h"
#include "platform/engine.h"

namespace qf {

inline constexpr const char* kChallengeSceneName = ModeOf(kChallengeMode).scene;

void BuildChallengeScene(Engine& engine);

}  // namespace qf
