#pragma once
// Every scene of the game, registered by name with the engine.
#include <string>
#include <vector>

#include "online/duel_lengths.h"
#include "platform/engine.h"

namespace qf {

// `duel`: the online duel's lengths, the game's own unless shortened.
void RegisterScenes(Engine& engine, const DuelLengths& duel = {});

// The names of every controller event the scenes raise, for scripts' `on EVENT`.
std::vector<std::string> ControllerEventNames();

}  // namespace qf
