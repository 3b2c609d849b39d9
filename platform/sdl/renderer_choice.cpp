#include "platform/sdl/renderer_choice.h"

#include <SDL.h>

#include <array>
#include <filesystem>
#include <system_error>

namespace qf {

namespace {

std::string NameOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer, &info) == 0 && info.name ? info.name : "?";
}

// GL_RENDERER of the GL context SDL's GL renderers keep current; empty for
// the others.
std::string GlRendererOf(SDL_Renderer* renderer) {
  if (NameOf(renderer).rfind("opengl", 0) != 0 || !SDL_GL_GetCurrentContext()) return {};
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
  return text ? reinterpret_cast<const char*>(text) : "";
}

SDL_Renderer* SoftwareRenderer(SDL_Window* window) {
  // Drawn straight into the window: by default SDL would present the
  // software frame through GL, loading the GL driver for nothing.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// A GPU the system shows: a DRM device (Mesa's drivers, and most others) or
// NVIDIA's own.
bool GpuDeviceVisible() {
#ifdef __EMSCRIPTEN__
  return true;  // a page draws through the browser's WebGL, whatever the machine has
#endif
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidiactl", ec);
}

}  // namespace

bool IsSoftwareGl(std::string_view glRenderer) {
  constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
  for (std::string_view name : kSoftware)
    if (glRenderer.find(name) != std::string_view::npos) return true;
  return false;
}

RendererChoice CreateWindowRenderer(SDL_Window* window) {
  if (const char* asked = SDL_getenv("SDL_RENDER_DRIVER"); asked && *asked) {
    SDL_Renderer* r = SDL_strcmp(asked, "software") == 0
                          ? SoftwareRenderer(window)
                          : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) return {};
    return {r, "renderer " + NameOf(r) + ", as SDL_RENDER_DRIVER asks"};
  }
  if (!GpuDeviceVisible()) {
    // Without a GPU any GL draws on the CPU; not loading it saves most of the launch.
    if (SDL_Renderer* software = SoftwareRenderer(window))
      return {software, "renderer software: no GPU device here (nothing in /dev/dri), so GL would draw on the CPU"};
  }
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (r) {
    const std::string gl = GlRendererOf(r);
    if (!IsSoftwareGl(gl)) return {r, "renderer " + NameOf(r) + (gl.empty() ? "" : " (" + gl + ")")};
    SDL_DestroyRenderer(r);
    if (SDL_Renderer* software = SoftwareRenderer(window))
      return {software, "renderer software: the GL driver (" + gl + ") draws on the CPU, at several times the cost"};
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (r) return {r, "renderer " + NameOf(r) + " (" + gl + "), as SDL's software renderer could not start"};
  }
  r = SoftwareRenderer(window);
  if (!r) return {};
  return {r, "renderer software: no accelerated renderer started"};
}

}  // namespace qf
