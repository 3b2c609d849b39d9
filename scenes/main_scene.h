#pragma once
// "Main": the main menu and, hidden until a match starts, the offline table.
#include "platform/engine.h"
#include "scenes/offline_table.h"

namespace qf {

inline constexpr const char* kMainSceneName = "Main";

void BuildMainScene(Engine& engine);

}  // namespace qf
