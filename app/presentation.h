#pragma once
// What the player sees and hears: the window with its sound (or, headless,
// pictures drawn with no display for --screenshot), wired to the engine.
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace qf {

class ArtFiles;
class OffscreenCanvas;
class SdlAudioDevice;
class SdlSession;
class SdlWindow;

// The one message for a window asked for where there is no display.
std::string NoDisplayMessage();

class Presentation {
 public:
  Presentation();
  ~Presentation();

  // Starts what the options ask for (nothing for a headless run without a
  // screenshot). On failure returns the message to show.
  std::optional<std::string> Start(const Options& options, const std::filesystem::path& programDir);
  // The audio device for the engine: the mixer in a window, silence headless.
  std::unique_ptr<AudioDevice> OpenAudio(std::string& note);
  // Hooks the engine's input and drawing phases. Before a script attaches.
  void Attach(Engine& engine);
  // Runs frames in the window (or headless) until a quit, a closed window or `until`.
  void Run(Engine& engine, std::optional<double> until, bool realtime);
  bool windowed() const { return window_ != nullptr; }

 private:
  void MaybeScreenshot(Engine& engine, bool windowed);

  const Options* options_ = nullptr;
  std::unique_ptr<SdlSession> session_;
  std::unique_ptr<ArtFiles> art_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<OffscreenCanvas> canvas_;
  std::shared_future<std::shared_ptr<void>> sounds_;  // the synthesised bank, made while the window opens
  bool screenshotTaken_ = false;
};

}  // namespace qf
