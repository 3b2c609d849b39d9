// Loaded ahead of SDL (LD_PRELOAD) into a program that the launch bench starts: the first
// SDL_RenderPresent, once it returns, writes one byte to the file descriptor QF_PRESENT_FD, so
// that the bench reads when the first frame was presented without the program doing anything.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Present = void (*)(SDL_Renderer*);
  static const Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  real(renderer);
  static bool told = false;
  if (told) return;
  told = true;
  if (const char* fd = std::getenv("QF_PRESENT_FD")) {
    const int out = std::atoi(fd);
    if (write(out, "p", 1) == 1) close(out);
  }
}
