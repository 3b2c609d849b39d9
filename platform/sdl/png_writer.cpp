#include "platform/sdl/png_writer.h"

#include <SDL.h>
#include <SDL_image.h>

namespace qf {

std::string WritePng(SDL_Renderer* renderer, const std::filesystem::path& file) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return SDL_GetError();
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (!shot) return SDL_GetError();
  std::string error;
  // The whole output, letterbox bars included: the logical view would narrow
  // the read to its viewport.
  int logicalW = 0, logicalH = 0;
  SDL_RenderGetLogicalSize(renderer, &logicalW, &logicalH);
  SDL_RenderSetLogicalSize(renderer, 0, 0);
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, shot->pixels, shot->pitch) != 0)
    error = SDL_GetError();
  else if (SDL_RWops* out = SDL_RWFromFile(file.c_str(), "wb"); !out)
    error = "cannot write \"" + file.string() + "\": " + SDL_GetError();
  // A full disk may only show when the file is closed.
  else if (const bool saved = IMG_SavePNG_RW(shot, out, 0) == 0; SDL_RWclose(out) != 0 || !saved)
    error = "cannot write \"" + file.string() + "\": " + (saved ? SDL_GetError() : IMG_GetError());
  if (logicalW > 0) SDL_RenderSetLogicalSize(renderer, logicalW, logicalH);
  SDL_FreeSurface(shot);
  return error;
}

}  // namespace qf
