#pragma once
// Pictures with no display: a 1280x720 image (720x1280 while the engine's view
// is upright) drawn by SDL's software renderer, so the same frame gives the same pixels on every machine.
#include <memory>

#include "platform/draw_list.h"
#include "platform/sdl/frame_painter.h"
#include "platform/sdl/screenshot.h"

struct SDL_Surface;

namespace qf {

class OffscreenRenderer final : public Renderer {
 public:
  enum class Paint { ForScreenshot, EveryFrame };
  // `ForScreenshot` draws only the frame the screenshot is taken of.
  OffscreenRenderer(const ArtSource& art, Screenshooter screenshots, Paint paint = Paint::ForScreenshot,
                    FontFiles fonts = {});
  ~OffscreenRenderer() override;

  bool ok() const { return renderer_ != nullptr; }
  void Draw(const DrawList& list, const Engine& engine) override;
  SDL_Surface* surface() const { return surface_; }  // the last frame drawn
  const FramePainter* painter() const { return painter_.get(); }
  FramePainter* painter() { return painter_.get(); }
  const Screenshooter& screenshots() const { return screenshots_; }

 private:
  void Open(int width, int height);
  void Close();

  const ArtSource& art_;
  FontFiles fonts_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<FramePainter> painter_;
  Screenshooter screenshots_;
  Paint paint_;
};

}  // namespace qf
