#pragma once
// The one frame loop, shared by every back end: it paces frames by the back
// end, drains its events first in each frame's input phase, draws through it,
// flushes the trace after every frame (so a killed process leaves only whole
// lines), and stops on a quit, a closed window, or `until`.
#include <cstdint>
#include <optional>

#include "platform/backend.h"
#include "platform/engine.h"

namespace qf {

struct RunLimits {
  std::optional<double> until;  // stop once the engine's real time reaches this many seconds
};

// Returns the number of frames run.
std::int64_t RunLoop(Engine& engine, Backend& backend, RunLimits limits = {});

}  // namespace qf
