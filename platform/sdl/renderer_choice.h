#pragma once
// The renderer a window draws with. A GL driver that itself draws on the CPU
// (Mesa's llvmpipe or softpipe on a machine without a GPU) costs several
// times what SDL's software renderer does for the same frame, so the window
// asks the driver and takes the software renderer then; where the system
// shows no GPU at all, it takes it without loading GL.
#include <string>
#include <string_view>

struct SDL_Renderer;
struct SDL_Window;

namespace qf {

// Whether a GL_RENDERER string names a driver that draws in software.
bool IsSoftwareGl(std::string_view glRenderer);

struct RendererChoice {
  SDL_Renderer* renderer = nullptr;  // null when none could be made (SDL_GetError says why)
  std::string note;                  // which renderer, and why
};
// SDL_RENDER_DRIVER, when set, is followed as it is.
RendererChoice CreateWindowRenderer(SDL_Window* window);

}  // namespace qf
