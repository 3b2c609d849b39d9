#pragma once
// A small scene to try scripts and the trace on: something to click, tap and
// type into, and a clock that raises an event.
#include "platform/engine.h"

namespace qf {

inline constexpr const char* kDemoSceneName = "Demo";

void BuildDemoScene(Engine& engine);

}  // namespace qf
