#include "platform/sdl/sdl_window_backend.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

#include "platform/engine.h"
#include "platform/sdl/renderer_choice.h"

namespace qf {

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

// One refresh of the display the window is on; 60 a second where the display
// does not say (or says something no display does).
double DisplayPeriod(SDL_Window* window) {
  SDL_DisplayMode mode{};
  // SDL gives 0 for a rate it does not know, which lands below 24 and takes the fallback. A 144 Hz
  // display gives about 6.9 ms.
  if (SDL_GetWindowDisplayMode(window, &mode) != 0 || mode.refresh_rate < 24 || mode.refresh_rate > 500)
    return kFrameSeconds;
  return 1.0 / mode.refresh_rate;
}

// Digits and letters are mapped by offset, so KeyCode must keep Digit0 to Digit9 and A to Z in
// unbroken order: SDLK_c is 2 past SDLK_a and becomes A + 2. Keypad digits become the same keys as
// the top row. A key not listed gives nullopt, and Pump then sends no key press.
std::optional<KeyCode> ToKey(SDL_Keycode k) {
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (k - SDLK_0));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (k - SDLK_KP_1));
  // SDL numbers keypad 0 after keypad 9, so it falls outside the range above.
  if (k == SDLK_KP_0) return KeyCode::Digit0;
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  switch (k) {
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyCode::Return;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_LEFT:
      return KeyCode::Left;
    case SDLK_RIGHT:
      return KeyCode::Right;
    case SDLK_UP:
      return KeyCode::Up;
    case SDLK_DOWN:
      return KeyCode::Down;
    case SDLK_HOME:
      return KeyCode::Home;
    case SDLK_END:
      return KeyCode::End;
    case SDLK_F11:
      return KeyCode::F11;
    default:
      return std::nullopt;
  }
}

}  // namespace

// screenshots_ reads options_, not the moved-from parameter. This relies on options_ being
// declared first in the class, since members are initialised in that order.
SdlWindowBackend::SdlWindowBackend(WindowOptions options)
    : options_(std::move(options)), screenshots_(options_.screenshot) {}

std::unique_ptr<SdlWindowBackend> SdlWindowBackend::Open(const ArtSource& art, WindowOptions options,
                                                         std::string& error, bool* noDisplay) {
  // Touches are read as touches; SDL's mouse copies of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  std::unique_ptr<SdlWindowBackend> b(new SdlWindowBackend(std::move(options)));
  if (!b->session_.ok()) {
    error = b->session_.error();
    if (noDisplay) *noDisplay = true;  // SDL's video starts wherever there is a display
    return nullptr;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (b->options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  b->window_ = SDL_CreateWindow(b->options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kCanvasWidth,
                                kCanvasHeight, flags);
  if (!b->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  b->fullscreen_ = b->options_.fullscreen;
  SDL_SetWindowMinimumSize(b->window_, kCanvasWidth / 4, kCanvasHeight / 4);
  RendererChoice chosen = CreateWindowRenderer(b->window_);
  b->renderer_ = chosen.renderer;
  if (!b->renderer_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return nullptr;
  }
  if (b->options_.log) b->options_.log(chosen.note);
  b->pacer_.SetPeriod(DisplayPeriod(b->window_));
  SDL_RenderSetLogicalSize(b->renderer_, kCanvasWidth, kCanvasHeight);  // letterboxed, mouse in canvas pixels
  b->painter_ = std::make_unique<FramePainter>(b->renderer_, art);
  if (b->options_.keptBackBuffer) b->painter_->KeepsFrames();
  if (!b->painter_->hasTextFont() && b->options_.report) b->options_.report("no text font found; labels are not drawn");
  b->lastFrame_ = SteadySeconds();
  SDL_StartTextInput();
  return b;
}

SdlWindowBackend::~SdlWindowBackend() {
  // Painter, renderer, window, in that order. The session_ member is destroyed after this body, so
  // SDL itself shuts down only once they are gone.
  painter_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

// The device needs a clip resolver when it opens, but the clips are worth making only if it will
// be heard. So it gets a function that looks through a shared, still empty resolver, which is
// filled in afterwards; until then, or with the dummy driver, each lookup returns null. The caller
// gets a device in either case, a NullAudioDevice if none opened.
std::unique_ptr<AudioDevice> SdlWindowBackend::OpenAudio() {
  std::string note;
  auto resolver = std::make_shared<SdlAudioDevice::ClipResolver>();
  std::unique_ptr<AudioDevice> device = SdlAudioDevice::Open(
      [resolver](const std::string& name) { return *resolver ? (*resolver)(name) : nullptr; }, note);
  if (!note.empty() && options_.report) options_.report(note);
  if (!device) return std::make_unique<NullAudioDevice>();
  const char* driver = SDL_GetCurrentAudioDriver();
  if (options_.sounds && !(driver && SDL_strcmp(driver, "dummy") == 0)) *resolver = options_.sounds();
  return device;
}

const char* SdlWindowBackend::rendererName() const {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "?";
}

void SdlWindowBackend::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  if (on) SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  fullscreen_ = on;
  // Without a window manager X puts the window back at its old size, but SDL
  // is not told and keeps the screen's size for it (and draws a cropped view).
  if (!on && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED))
    SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
}

// SDL's renderer hands a finger over as 0..1 of its logical view already (and
// clamps one in the bars to the view's edge), not of the window as the event's
// documentation says: mapped again through the letterbox it would miss the view's sides.
Vec2 SdlWindowBackend::FingerToCanvas(float x, float y) const {
  int w = 0, h = 0;
  SDL_RenderGetLogicalSize(renderer_, &w, &h);
  return {x * static_cast<float>(w), y * static_cast<float>(h)};
}

void SdlWindowBackend::Pump(Engine& engine, Input& input) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  engine.SetScreenUpright(h > w);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) pacer_.SetPeriod(DisplayPeriod(window_));
        // What the window showed may be gone.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          painter_->Invalidate();
        break;
      // Mouse positions arrive in canvas pixels already (the logical view).
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          input.PressAt({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          input.ReleaseAt({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && finger_ < 0)
          input.pointer = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
        break;
      case SDL_FINGERDOWN:
        if (finger_ < 0) {
          finger_ = static_cast<long long>(e.tfinger.fingerId);
          input.PressAt(FingerToCanvas(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_FINGERMOTION:
        if (static_cast<long long>(e.tfinger.fingerId) == finger_)
          input.pointer = FingerToCanvas(e.tfinger.x, e.tfinger.y);
        break;
      case SDL_FINGERUP:
        if (static_cast<long long>(e.tfinger.fingerId) == finger_) {
          finger_ = -1;
          input.ReleaseAt(FingerToCanvas(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_MOUSEWHEEL:
        // Positive away from the player, whatever way the system turns the wheel.
        input.Wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY);
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_F11) SetFullscreen(!fullscreen_);
        if (std::optional<KeyCode> key = ToKey(e.key.keysym.sym)) input.PressKey(*key);
        break;
      case SDL_TEXTINPUT:
        input.TypeText(e.text.text);
        break;
      default:
        break;
    }
  }
}

void SdlWindowBackend::Draw(const DrawList& list, const Engine& engine) {
  // The logical view follows the engine's canvas, so that the mouse and fingers come in its pixels.
  const Vec2 canvas = engine.canvasSize();
  int w = 0, h = 0;
  SDL_RenderGetLogicalSize(renderer_, &w, &h);
  if (w != static_cast<int>(canvas.x) || h != static_cast<int>(canvas.y))
    SDL_RenderSetLogicalSize(renderer_, static_cast<int>(canvas.x), static_cast<int>(canvas.y));
  const bool shot = screenshots_.Due(engine.realTime());
  if (shot) painter_->ReadBackNext();  // a GL back buffer holds nothing once presented
  // Nothing new: what is on the screen stays there, presented once already.
  if (!painter_->Paint(list, engine)) return;
  if (shot) screenshots_.Take(renderer_);
  const double start = SteadySeconds();
  SDL_RenderPresent(renderer_);
  pacer_.Presented(SteadySeconds() - start);
}

void SdlWindowBackend::ShowProblem(const std::string& text) { ShowProblemBox(text, window_); }

// The clock is read after the sleep, so the wait is part of the elapsed time. With
// fixedFrameSeconds set, the result is that value even if 40 ms went by, but the sleep still
// happens unless the caller does the pacing.
double SdlWindowBackend::NextFrame() {
  if (!options_.pacedByCaller) SleepUntil(pacer_.Due(SteadySeconds()));
  const double now = SteadySeconds();
  const double elapsed = now - lastFrame_;
  lastFrame_ = now;
  return options_.fixedFrameSeconds.value_or(elapsed);
}

}  // namespace qf
