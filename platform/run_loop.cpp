#include "platform/run_loop.h"

namespace qf {

namespace {
// Frames add 1/60 s at a time; a stop time that is a whole number of frames
// must not cost one frame more because of rounding.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

FrameRunner::FrameRunner(Engine& engine, Backend& backend, RunLimits limits)
    : engine_(engine), backend_(backend), limits_(limits) {
  if (InputSource* source = backend.events()) events_ = engine.AddInputSource(*source, InputOrder::BackEnd);
}

bool FrameRunner::done() const {
  if (engine_.quitRequested() || backend_.closed()) return true;
  return limits_.until && engine_.realTime() + kTimeEpsilon >= *limits_.until;
}

void FrameRunner::Frame() {
  engine_.Frame(backend_.NextFrame(), backend_.renderer());
  engine_.trace().Flush();
  ++frames_;
}

std::int64_t RunLoop(Engine& engine, Backend& backend, RunLimits limits) {
  FrameRunner runner(engine, backend, limits);
  while (!runner.done()) runner.Frame();
  return runner.frames();
}

}  // namespace qf
