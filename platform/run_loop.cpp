#include "platform/run_loop.h"

namespace qf {

namespace {
// Frames add 1/60 s at a time; a stop time that is a whole number of frames
// must not cost one frame more because of rounding.
constexpr double kTimeEpsilon = 1e-6;

bool Done(const Engine& engine, const Backend& backend, const RunLimits& limits) {
  if (engine.quitRequested() || backend.closed()) return true;
  return limits.until && engine.realTime() + kTimeEpsilon >= *limits.until;
}
}  // namespace

std::int64_t RunLoop(Engine& engine, Backend& backend, RunLimits limits) {
  ScopedConnection events;
  if (InputSource* source = backend.events()) events = engine.AddInputSource(*source, InputOrder::BackEnd);
  std::int64_t frames = 0;
  while (!Done(engine, backend, limits)) {
    engine.Frame(backend.NextFrame(), backend.renderer());
    engine.trace().Flush();
    ++frames;
  }
  return frames;
}

}  // namespace qf
