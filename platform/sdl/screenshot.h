#pragma once
// One planned screenshot: a PNG of the first frame drawn at or after a time.
#include <filesystem>
#include <optional>
#include <string>

struct SDL_Renderer;

namespace qf {

struct ScreenshotPlan {
  std::filesystem::path file;
  double at = 0;  // seconds of the engine's real time
};

class Screenshooter {
 public:
  explicit Screenshooter(std::optional<ScreenshotPlan> plan) : plan_(std::move(plan)) {}
  bool Due(double realTime) const;
  // Writes what `renderer` holds (drawn, not yet presented); on a failure the run goes on.
  void Take(SDL_Renderer* renderer);
  bool taken() const { return taken_; }
  // Why the planned screenshot is not written (yet): its write failed, or its
  // frame has not come. Nothing when it is written, or none was planned.
  std::optional<std::string> Failure() const;

 private:
  std::optional<ScreenshotPlan> plan_;
  bool taken_ = false;
  std::string error_;
};

}  // namespace qf
