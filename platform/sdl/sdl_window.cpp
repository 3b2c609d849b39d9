/*
 * Opens an SDL window with a renderer and a painter, turns its events into presses for the engine,
 * and paces frames. Open builds window, renderer and painter in that order, and the destructor
 * takes them down in reverse. Pump sends presses to the input and keeps pointer_ current, and
 * Paint hands that same pointer_ to the painter. Screenshot belongs between Paint and Present,
 * because SDL treats the drawn buffer as invalid once it has been presented.
 */
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>

#include "platform/sdl/png_writer.h"

namespace qf {

namespace {
constexpr double kFrameSeconds = 1.0 / 60;
}

std::unique_ptr<SdlWindow> SdlWindow::Open(const ArtSource& art, WindowOptions options, std::string& error) {
  // Touches are read as touches; SDL's mouse copies of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The other direction: a mouse click must not arrive a second time as a finger.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Owned from here on, so each early return below runs the destructor, which copes with a window
  // or renderer that was never made.
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kCanvasWidth,
                                kCanvasHeight, flags);
  if (!w->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  w->fullscreen_ = options.fullscreen;
  SDL_SetWindowMinimumSize(w->window_, kCanvasWidth / 4, kCanvasHeight / 4);
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info;
  // Vsync was a request, and the software fallback did not even ask for it. What the renderer
  // reports decides whether NextFrame must do the waiting itself.
  if (SDL_GetRendererInfo(w->renderer_, &info) == 0) w->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  SDL_RenderSetLogicalSize(w->renderer_, kCanvasWidth, kCanvasHeight);
  w->painter_ = std::make_unique<FramePainter>(w->renderer_, art);
  w->lastFrame_ = SDL_GetPerformanceCounter();
  SDL_StartTextInput();
  return w;
}

SdlWindow::~SdlWindow() {
  // The painter was built on the renderer, so it goes while the renderer still exists.
  painter_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

const char* SdlWindow::rendererName() const {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "?";
}

void SdlWindow::SetFullscreen(bool on) {
  // fullscreen_ changes only when SDL agrees, so the F11 toggle starts from the real state.
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

Vec2 SdlWindow::ToCanvas(float windowX, float windowY) const {
  float x = 0, y = 0;
  SDL_RenderWindowToLogical(renderer_, static_cast<int>(windowX), static_cast<int>(windowY), &x, &y);
  return {x, y};
}

void SdlWindow::Pump(Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Mouse positions arrive in canvas coordinates already (the logical view).
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
          pointer_ = {{static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, true};
          input.PressAt(pointer_.position);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) pointer_.held = false;
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
          pointer_.position = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
        break;
      case SDL_FINGERDOWN:
        // The first finger down is the pointer; others are ignored until that same finger lifts
        // and resets this to -1.
        if (fingerDown_ < 0) {
          fingerDown_ = static_cast<long long>(e.tfinger.fingerId);
          int w = 0, h = 0;
          // SDL gives finger positions as fractions of the window: 0.5 across a window 1920 wide
          // is 960, which ToCanvas turns into 640 on the 1280 canvas.
          SDL_GetWindowSize(window_, &w, &h);
          pointer_ = {ToCanvas(e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h)), true};
          input.PressAt(pointer_.position);
        }
        break;
      case SDL_FINGERUP:
        if (static_cast<long long>(e.tfinger.fingerId) == fingerDown_) {
          fingerDown_ = -1;
          pointer_.held = false;
        }
        break;
      case SDL_KEYDOWN:
        // Key repeats are skipped, or holding F11 would flip the window back and forth.
        if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) SetFullscreen(!fullscreen_);
        break;
      default:
        break;
    }
  }
}

void SdlWindow::Paint(const Engine& engine) { painter_->Paint(engine, pointer_); }

std::string SdlWindow::Screenshot(const std::filesystem::path& file) { return WritePng(renderer_, file); }

void SdlWindow::Present() { SDL_RenderPresent(renderer_); }

double SdlWindow::NextFrame() {
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  auto since = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - lastFrame_) / frequency; };
  // Presenting waits for the display when it can; without vsync, sleep to 60 frames a second.
  if (!vsync_) {
    const double wait = kFrameSeconds - since();
    // SDL_Delay may oversleep, so it stops at least a millisecond early and the loop below spins
    // out the rest. With 5 ms gone, 11.67 ms remain: it sleeps 10 and spins for what is left.
    if (wait > 0.002) SDL_Delay(static_cast<Uint32>((wait - 0.001) * 1000));
    while (since() < kFrameSeconds) {
    }
  }
  const double elapsed = since();
  lastFrame_ = SDL_GetPerformanceCounter();
  return std::min(elapsed, 0.25);  // a stall (a dragged window) is not a jump in game time
}

}  // namespace qf
