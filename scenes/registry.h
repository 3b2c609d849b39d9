#pragma once
// Every scene of the game, registered by name with the engine.
#include <string>
#include <vector>

#include "platform/engine.h"

namespace qf {

void RegisterScenes(Engine& engine);

// The names of every controller event the scenes raise, for scripts' `on EVENT`.
std::vector<std::string> ControllerEventNames();

}  // namespace qf
