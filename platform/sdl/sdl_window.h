#pragma once
// The game's window: resizable, a 1280x720 logical view letterboxed inside
// it, sharp at any size and on dense screens; fullscreen on F11. It turns the
// window's events into the engine's input and paces frames to the display.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/sdl/frame_painter.h"

struct SDL_Window;

namespace qf {

struct WindowOptions {
  bool fullscreen = false;
  std::string title = "Quick Five";
};

class SdlWindow {
 public:
  // Null when no window opens; `error` says why.
  static std::unique_ptr<SdlWindow> Open(const ArtSource& art, WindowOptions options, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Drains the window's events into `input` (canvas coordinates).
  void Pump(Input& input);
  void Paint(const Engine& engine);
  std::string Screenshot(const std::filesystem::path& file);  // of what is painted; empty on success
  void Present();
  // Waits until the next frame is due and returns the seconds since the last one.
  double NextFrame();

  bool closed() const { return closed_; }
  bool fullscreen() const { return fullscreen_; }
  void SetFullscreen(bool on);
  const char* rendererName() const;

 private:
  SdlWindow() = default;
  Vec2 ToCanvas(float windowX, float windowY) const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<FramePainter> painter_;
  bool closed_ = false;
  bool fullscreen_ = false;
  bool vsync_ = false;
  PointerLook pointer_;
  long long fingerDown_ = -1;  // the finger that is the primary pointer, while it is down
  unsigned long long lastFrame_ = 0;
};

}  // namespace qf
