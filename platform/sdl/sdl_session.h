#pragma once
// SDL and its font and image libraries, started for as long as this lives.
// With a window it needs a display; without one (headless pictures) it needs none.
#include <string>

namespace qf {

class SdlSession {
 public:
  enum class Video { None, Display };
  // Check ok() afterwards; error() says what failed.
  explicit SdlSession(Video video);
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool sdl_ = false, ttf_ = false, image_ = false;
  std::string error_;
};

// Whether a window can be opened here: a display to connect to, or an SDL
// video driver chosen that needs none (SDL_VIDEODRIVER=dummy/offscreen).
bool DisplayAvailable();
// Whether SDL reaches a display here (it starts its video, and stops it again);
// else `why` says what it found.
bool DisplayReachable(std::string& why);

}  // namespace qf
