/*
 * Sets up a window with sound, or an offscreen canvas, hooks it to the engine and runs the frames.
 * Start comes first, as it decides whether window_ or canvas_ exists, and OpenAudio, Attach and
 * Run branch on that. The draw hook that Attach sets calls MaybeScreenshot, which makes at most
 * one attempt at the picture asked for.
 */
#include "app/presentation.h"

#include <iostream>

#include "content/art_files.h"
#include "content/sounds.h"
#include "platform/headless/headless_loop.h"
#include "platform/sdl/offscreen_canvas.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/sdl_window.h"

namespace qf {

namespace {
void Say(const std::string& message) { std::cerr << "quickfive: " << message << '\n'; }
// Slack for times built up from frame steps: a clock at 0.9999999 counts as having reached 1 s
// instead of costing one more frame.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

std::string NoDisplayMessage() {
  return "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set); run with --headless to play "
         "without a window, and add --screenshot FILE --at T to see a frame as a PNG";
}

Presentation::Presentation() = default;
// Defined here because the header only declares the classes its unique_ptr members point to, and
// deleting them needs the full types.
Presentation::~Presentation() = default;

std::optional<std::string> Presentation::Start(const Options& options, const std::filesystem::path& programDir) {
  // Only the address is kept, so the options must outlive the drawing hooks, which read them.
  options_ = &options;
  if (options.headless && !options.screenshot) return std::nullopt;
  if (!options.headless && !DisplayAvailable()) return NoDisplayMessage();
  const std::optional<std::filesystem::path> folder = ArtFiles::Find(programDir);
  if (!folder)
    return "the game's art is missing: no art/ beside the program in " + programDir.string() +
           " and no share/quickfive/art installed";
  art_ = std::make_unique<ArtFiles>(*folder);

  if (options.headless) {
    session_ = std::make_unique<SdlSession>(SdlSession::Video::None);
    if (!session_->ok()) return session_->error();
    canvas_ = std::make_unique<OffscreenCanvas>(*art_);
    if (!canvas_->ok()) return "cannot draw a picture without a display";
    return std::nullopt;
  }
  // The music is made while the window opens.
  sounds_ = std::async(std::launch::async, [] {
              return std::static_pointer_cast<void>(std::make_shared<sounds::Bank>(sounds::Synthesise()));
            }).share();
  session_ = std::make_unique<SdlSession>(SdlSession::Video::Display);
  if (!session_->ok()) return session_->error();
  std::string error;
  window_ = SdlWindow::Open(*art_, WindowOptions{.fullscreen = options.fullscreen}, error);
  if (!window_) return error;
  return std::nullopt;
}

std::unique_ptr<AudioDevice> Presentation::OpenAudio(std::string& note) {
  if (!window_) return std::make_unique<NullAudioDevice>();
  auto bank = sounds_;
  auto device = SdlAudioDevice::Open(
      [bank](const std::string& name) -> std::shared_ptr<const PcmData> {
        // The first get() waits until the synthesis is done; later ones return at once. A name not
        // in the bank gives null.
        const auto& clips = *std::static_pointer_cast<sounds::Bank>(bank.get());
        auto found = clips.find(name);
        return found == clips.end() ? nullptr : found->second;
      },
      note);
  if (!device) return std::make_unique<NullAudioDevice>();
  return device;
}

void Presentation::MaybeScreenshot(Engine& engine, bool windowed) {
  if (screenshotTaken_ || !options_->screenshot || engine.realTime() + kTimeEpsilon < options_->screenshotAt) return;
  // Set before the write, so a failed one is reported once and not tried again every frame.
  screenshotTaken_ = true;
  if (!windowed) canvas_->Paint(engine);
  const std::string error = windowed ? window_->Screenshot(*options_->screenshot) : canvas_->WritePng(*options_->screenshot);
  if (!error.empty()) Say("screenshot not written: " + error);
}

void Presentation::Attach(Engine& engine) {
  // The hooks capture this, so the object must stay in place while the engine runs frames. In the
  // window, painting comes before the screenshot so that the picture shows the current frame.
  if (window_) {
    engine.onInput = [this](Engine& e) { window_->Pump(e.input()); };
    engine.onDraw = [this](Engine& e) {
      window_->Paint(e);
      MaybeScreenshot(e, true);
    };
  } else if (canvas_) {
    // Headless, the picture is drawn only for the frame it is asked for.
    engine.onDraw = [this](Engine& e) { MaybeScreenshot(e, false); };
  }
}

void Presentation::Run(Engine& engine, std::optional<double> until, bool realtime) {
  if (!window_) {
    HeadlessLoop loop(HeadlessOptions{.until = until, .realtime = realtime});
    loop.Run(engine);
    return;
  }
  // Tested between frames, so a frame once begun is also presented; an until of 0 ends the loop
  // before the first.
  while (!engine.quitRequested() && !window_->closed() && !(until && engine.realTime() + kTimeEpsilon >= *until)) {
    engine.Frame(window_->NextFrame());
    window_->Present();
  }
}

}  // namespace qf
