/*
 * Paints engine frames into a memory surface when a screenshot is due, or every frame if asked,
 * and hands the due one to the screenshooter.
 */
#include "platform/sdl/offscreen_renderer.h"

#include <SDL.h>

#include "platform/engine.h"

namespace qf {

OffscreenRenderer::OffscreenRenderer(const ArtSource& art, Screenshooter screenshots, Paint paint, FontFiles fonts)
    : screenshots_(std::move(screenshots)), paint_(paint) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, kCanvasWidth, kCanvasHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) return;
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) return;
  painter_ = std::make_unique<FramePainter>(renderer_, art, std::move(fonts));
}

OffscreenRenderer::~OffscreenRenderer() {
  painter_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenRenderer::Draw(const DrawList& list, const Engine& engine) {
  if (!painter_) return;
  const bool shot = screenshots_.Due(engine.realTime());
  if (!shot && paint_ == Paint::ForScreenshot) return;
  // Must precede Paint, which may otherwise skip a frame equal to the last one.
  if (shot) painter_->ReadBackNext();
  painter_->Paint(list, engine);
  // Runs at most once, as Take marks the shot taken even when writing fails.
  if (shot) screenshots_.Take(renderer_);
}

}  // namespace qf
