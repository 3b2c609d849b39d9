#pragma once
// What a back end gives the run loop: its events, its drawing, its audio
// device and the pace of its frames. The window back end and the headless one
// both implement it; the run loop (run_loop.h) is the same for both.
#include <memory>
#include <optional>
#include <string>

#include "platform/audio.h"
#include "platform/draw_list.h"
#include "platform/input.h"

namespace qf {

class Backend {
 public:
  virtual ~Backend() = default;
  // The back end's own events (window, mouse, touch, keys); drained first in
  // every frame's input phase. None when it has no events of its own.
  virtual InputSource* events() { return nullptr; }
  // Draws and presents each frame; none when nothing is shown.
  virtual Renderer* renderer() { return nullptr; }
  // The device the engine plays through; asked once, before the engine is made.
  virtual std::unique_ptr<AudioDevice> OpenAudio() { return std::make_unique<NullAudioDevice>(); }
  // Frame pacing: returns when the next frame is due, with its length in real
  // seconds.
  virtual double NextFrame() = 0;
  // The player closed the window: the run ends after this frame.
  virtual bool closed() const { return false; }
  // A problem the player must know of before the game ends (profile changes
  // that could not be saved). It is on standard error already; a window also
  // shows it and waits until the player has read it.
  virtual void ShowProblem(const std::string& /*text*/) {}
  // Once the run is over: why a screenshot that was asked for was not
  // written; nothing when it was, or none was asked for.
  virtual std::optional<std::string> ScreenshotFailure() const { return std::nullopt; }
};

}  // namespace qf
