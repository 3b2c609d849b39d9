#include "platform/sdl/screenshot.h"

#include "platform/sdl/png_writer.h"

namespace qf {

namespace {
// Frames add 1/60 s at a time: a time on a frame's boundary must not wait a frame for rounding.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

bool Screenshooter::Due(double realTime) const { return plan_ && !taken_ && realTime + kTimeEpsilon >= plan_->at; }

void Screenshooter::Take(SDL_Renderer* renderer) {
  taken_ = true;
  const std::string error = WritePng(renderer, plan_->file);
  if (!error.empty() && report_) report_("screenshot not written: " + error);
}

}  // namespace qf
