#pragma once
// One planned screenshot: a PNG of the first frame drawn at or after a time.
#include <filesystem>
#include <functional>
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
  using Report = std::function<void(const std::string&)>;
  Screenshooter(std::optional<ScreenshotPlan> plan, Report report)
      : plan_(std::move(plan)), report_(std::move(report)) {}
  bool Due(double realTime) const;
  // Writes what `renderer` holds (drawn, not yet presented); a failure is reported, and the run goes on.
  void Take(SDL_Renderer* renderer);
  bool taken() const { return taken_; }

 private:
  std::optional<ScreenshotPlan> plan_;
  Report report_;
  bool taken_ = false;
};

}  // namespace qf
