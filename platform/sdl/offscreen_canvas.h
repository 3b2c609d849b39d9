#pragma once
// A 1280x720 image drawn by SDL's software renderer: no display, no GPU, and
// the same pixels for the same frame on every machine.
#include <filesystem>
#include <string>

#include "platform/sdl/frame_painter.h"

struct SDL_Surface;

namespace qf {

class OffscreenCanvas {
 public:
  explicit OffscreenCanvas(const ArtSource& art, FontFiles fonts = {});
  ~OffscreenCanvas();
  OffscreenCanvas(const OffscreenCanvas&) = delete;
  OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

  bool ok() const { return renderer_ != nullptr; }
  void Paint(const Engine& engine, PointerLook pointer = {});
  std::string WritePng(const std::filesystem::path& file);  // empty on success
  SDL_Surface* surface() const { return surface_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<FramePainter> painter_;
};

}  // namespace qf
