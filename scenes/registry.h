#pragma once
// Every scene of the game, registered by name with the engine.
#include "platform/engine.h"

namespace qf {

void RegisterScenes(Engine& engine);

}  // namespace qf
