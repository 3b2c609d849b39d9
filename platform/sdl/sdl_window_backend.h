#pragma once
// The window back end: a resizable window with a 1280x720 logical view (or
// 720x1280 while it is taller than wide and the screen shown has an upright
// arrangement),
// letterboxed and sharp at any size and on dense screens, fullscreen on F11;
// its events feed the engine's input (left button and first touch are the
// primary pointer, keys, typed text); it draws the engine's draw list and
// presents; it plays through SDL2_mixer. Frames follow the display's refresh,
// and the clock at that rate (or 60 a second) where presenting does not wait
// for it (frame_pacer.h).
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/frame_painter.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/sdl/sdl_session.h"

struct SDL_Window;

namespace qf {

struct WindowOptions {
  bool fullscreen = false;
  // Frames come when the caller runs them (a browser page's animation frame): none is waited for.
  bool pacedByCaller = false;
  // Each frame counts this long whatever the clock says, as on the headless back end: a scripted run
  // then repeats frame for frame.
  std::optional<double> fixedFrameSeconds;
  // What is presented stays in the window's back buffer (a page's canvas kept between frames): a
  // frame then draws only where it differs from the last, as SDL's software renderer does.
  bool keptBackBuffer = false;
  std::string title = "Quick Five";
  std::optional<ScreenshotPlan> screenshot;
  // Made once a mixer that is heard has opened (not SDL's silent dummy
  // driver), so a game nobody hears makes no sound.
  std::function<SdlAudioDevice::ClipResolver()> sounds;
  std::function<void(const std::string&)> report;  // notes for the player (no sound card)
  std::function<void(const std::string&)> log;     // how the window draws (the renderer, and why)
};

class SdlWindowBackend final : public Backend {
 public:
  // Null when no window opens; `error` says why, and `noDisplay` is set when
  // there was no display to open it on.
  static std::unique_ptr<SdlWindowBackend> Open(const ArtSource& art, WindowOptions options, std::string& error,
                                                bool* noDisplay = nullptr);
  ~SdlWindowBackend() override;

  InputSource* events() override { return &events_; }
  Renderer* renderer() override { return &drawing_; }
  std::unique_ptr<AudioDevice> OpenAudio() override;
  double NextFrame() override;
  bool closed() const override { return closed_; }
  void ShowProblem(const std::string& text) override;

  bool fullscreen() const { return fullscreen_; }
  const Screenshooter& screenshots() const { return screenshots_; }
  void SetFullscreen(bool on);
  const char* rendererName() const;
  const FramePacer& pacer() const { return pacer_; }
  SDL_Window* window() const { return window_; }

 private:
  explicit SdlWindowBackend(WindowOptions options);
  void Pump(Engine& engine, Input& input);
  void Draw(const DrawList& list, const Engine& engine);
  Vec2 FingerToCanvas(float x, float y) const;

  struct Events final : InputSource {
    SdlWindowBackend* self;
    explicit Events(SdlWindowBackend* s) : self(s) {}
    void Pump(Engine& engine, Input& input) override { self->Pump(engine, input); }
  };
  struct Drawing final : Renderer {
    SdlWindowBackend* self;
    explicit Drawing(SdlWindowBackend* s) : self(s) {}
    void Draw(const DrawList& list, const Engine& engine) override { self->Draw(list, engine); }
  };

  WindowOptions options_;
  SdlSession session_{SdlSession::Video::Display};
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<FramePainter> painter_;
  Screenshooter screenshots_;
  Events events_{this};
  Drawing drawing_{this};
  bool closed_ = false;
  bool fullscreen_ = false;
  int windowedWidth_ = kCanvasWidth, windowedHeight_ = kCanvasHeight;  // the size to come back to from fullscreen
  long long finger_ = -1;  // the finger that is the primary pointer, while it is down
  FramePacer pacer_{1.0 / 60};
  double lastFrame_ = 0;  // when the last frame began, in SteadySeconds
};

}  // namespace qf
