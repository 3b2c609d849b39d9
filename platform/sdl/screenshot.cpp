#include "platform/sdl/screenshot.h"

#include <sstream>

#include "platform/sdl/png_writer.h"

namespace qf {

namespace {
// Frames add 1/60 s at a time: a time on a frame's boundary must not wait a frame for rounding.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

bool Screenshooter::Due(double realTime) const { return plan_ && !taken_ && realTime + kTimeEpsilon >= plan_->at; }

void Screenshooter::Take(SDL_Renderer* renderer) {
  taken_ = true;
  error_ = WritePng(renderer, plan_->file);
}

std::optional<std::string> Screenshooter::Failure() const {
  if (!plan_) return std::nullopt;
  if (!taken_) {
    std::ostringstream at;
    at << plan_->at;
    return "the run ended before " + at.str() + " s, so \"" + plan_->file.string() + "\" was not made";
  }
  if (!error_.empty()) return error_;
  return std::nullopt;
}

}  // namespace qf
