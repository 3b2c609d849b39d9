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

// The loop's frames one at a time, for a front end that is called for each
// frame (a browser page's animation frame) and may not loop itself.
class FrameRunner {
 public:
  FrameRunner(Engine& engine, Backend& backend, RunLimits limits = {});
  FrameRunner(const FrameRunner&) = delete;
  FrameRunner& operator=(const FrameRunner&) = delete;
  // The run is over: no more frames.
  bool done() const;
  void Frame();
  std::int64_t frames() const { return frames_; }

 private:
  Engine& engine_;
  Backend& backend_;
  RunLimits limits_;
  ScopedConnection events_;
  std::int64_t frames_ = 0;
};

// Returns the number of frames run.
std::int64_t RunLoop(Engine& engine, Backend& backend, RunLimits limits = {});

}  // namespace qf
