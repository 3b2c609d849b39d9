/*
 * Draws frames into a surface in memory through a FramePainter, reopening surface, renderer and
 * painter when the canvas changes size. With `ForScreenshot`, Draw skips painting unless a
 * screenshot is due; a due frame is painted whole and smooth, then taken from the renderer. If
 * opening failed there is no painter and Draw returns early.
 */
#include "platform/sdl/offscreen_renderer.h"

#include <SDL.h>

#include "platform/engine.h"

namespace qf {

OffscreenRenderer::OffscreenRenderer(const ArtSource& art, Screenshooter screenshots, Paint paint, FontFiles fonts)
    : art_(art), fonts_(std::move(fonts)), screenshots_(std::move(screenshots)), paint_(paint) {
  Open(kCanvasWidth, kCanvasHeight);
}

OffscreenRenderer::~OffscreenRenderer() { Close(); }

// The order matters: the painter's textures belong to the renderer, which in turn draws into the
// surface. Nulling both makes a second call harmless.
void OffscreenRenderer::Close() {
  painter_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  surface_ = nullptr;
}

void OffscreenRenderer::Open(int width, int height) {
  Close();
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) return;
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) return;
  painter_ = std::make_unique<FramePainter>(renderer_, art_, fonts_);
}

void OffscreenRenderer::Draw(const DrawList& list, const Engine& engine) {
  // The picture takes the canvas's shape, sideways or upright, pixel for pixel.
  const Vec2 canvas = engine.canvasSize();
  if (surface_ && (surface_->w != static_cast<int>(canvas.x) || surface_->h != static_cast<int>(canvas.y)))
    Open(static_cast<int>(canvas.x), static_cast<int>(canvas.y));
  if (!painter_) return;
  const bool shot = screenshots_.Due(engine.realTime());
  if (!shot && paint_ == Paint::ForScreenshot) return;
  if (shot) painter_->ReadBackNext();
  painter_->Paint(list, engine);
  if (shot) screenshots_.Take(renderer_);
}

}  // namespace qf
