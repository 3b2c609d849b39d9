#pragma once
// "Challenge": a 10-round match against the three opponents, driven by the
// second offline controller, with a star of its own.
#include "platform/engine.h"

namespace qf {

inline constexpr const char* kChallengeSceneName = "Challenge";
inline constexpr const char* kChallengeStarKey = "challenge";
inline constexpr int kChallengeRounds = 10;

void BuildChallengeScene(Engine& engine);

}  // namespace qf
