#pragma once
// "Avatar": the four part pickers, the live avatar and a random-avatar decoration.
#include "platform/engine.h"

namespace qf {

inline constexpr const char* kAvatarSceneName = "Avatar";

void BuildAvatarScene(Engine& engine);

}  // namespace qf
