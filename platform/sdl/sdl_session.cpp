#include "platform/sdl/sdl_session.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <string_view>

namespace qf {

SdlSession::SdlSession(Video video) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The display the environment names, and no other: SDL would otherwise try
  // each of its drivers in turn and end up drawing off screen.
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (video == Video::Display && !set("SDL_VIDEODRIVER")) {
    if (set("DISPLAY") && !set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (set("WAYLAND_DISPLAY") && !set("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  }
  if (SDL_Init(video == Video::Display ? SDL_INIT_VIDEO | SDL_INIT_EVENTS : 0) != 0) {
    error_ = std::string("SDL could not start: ") + SDL_GetError();
    return;
  }
  sdl_ = true;
  // With no display SDL falls back to drawing off screen: a window no one sees.
  if (video == Video::Display) {
    const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
      error_ = "SDL found no display, only its " + std::string(driver) + " driver";
      return;
    }
  }
  if (TTF_Init() != 0) {
    error_ = std::string("SDL_ttf could not start: ") + TTF_GetError();
    return;
  }
  ttf_ = true;
  IMG_Init(IMG_INIT_PNG);  // SVG needs no init; PNG is for screenshots
  image_ = true;
}

SdlSession::~SdlSession() {
  if (image_) IMG_Quit();
  if (ttf_) TTF_Quit();
  if (sdl_) SDL_Quit();
}

bool DisplayAvailable() {
  if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
    const std::string_view d = driver;
    if (d == "dummy" || d == "offscreen" || d == "evdev" || d == "kmsdrm") return true;
  }
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace qf

namespace qf {

bool DisplayReachable(std::string& why) {
  SdlSession probe(SdlSession::Video::Display);
  why = probe.error();
  return probe.ok();
}

}  // namespace qf
