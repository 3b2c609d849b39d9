/*
 * Draws frames into a memory surface through a software renderer and saves them as PNG;
 * construction stops at the first failed step, leaving the later pointers null.
 */
#include "platform/sdl/offscreen_canvas.h"

#include <SDL.h>

#include "platform/sdl/png_writer.h"

namespace qf {

OffscreenCanvas::OffscreenCanvas(const ArtSource& art, FontFiles fonts) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, kCanvasWidth, kCanvasHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) return;
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) return;
  painter_ = std::make_unique<FramePainter>(renderer_, art, std::move(fonts));
}

OffscreenCanvas::~OffscreenCanvas() {
  // The painter goes while its renderer still exists, and the renderer before the surface it draws
  // into.
  painter_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenCanvas::Paint(const Engine& engine, PointerLook pointer) {
  if (painter_) painter_->Paint(engine, pointer);
}

std::string OffscreenCanvas::WritePng(const std::filesystem::path& file) {
  if (!renderer_) return "no software renderer";
  return qf::WritePng(renderer_, file);
}

}  // namespace qf
