/*
 * Turns the options into the one Backend that the run loop drives, and words the messages for a
 * missing display. ChooseBackend picks among three: a bare HeadlessBackend, HeadlessWithPictures
 * when a screenshot is wanted too, and Windowed otherwise. The two classes here mostly forward to
 * platform objects and own the art those objects draw from. CheckDisplay is the early test on the
 * same options, made before ChooseBackend opens anything.
 */
#include "app/backends.h"

#include "content/art_files.h"
#include "content/clip_bank.h"
#include "platform/clip_cache/clip_cache.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/sdl_window_backend.h"

namespace qf {

namespace {

// Headless, with the frame of the screenshot drawn by the software renderer.
class HeadlessWithPictures final : public Backend {
 public:
  HeadlessWithPictures(bool realtime, std::filesystem::path artFolder, ScreenshotPlan plan)
      : headless_(realtime), art_(std::move(artFolder)), pictures_(art_, Screenshooter(std::move(plan))) {}
  bool ok() const { return session_.ok() && pictures_.ok(); }
  // Meaningful only once ok() is false: with the session up, the renderer must be what failed, so
  // a fixed text is used.
  std::string error() const { return session_.ok() ? "cannot draw a picture without a display" : session_.error(); }

  Renderer* renderer() override { return &pictures_; }
  double NextFrame() override { return headless_.NextFrame(); }
  std::optional<std::string> ScreenshotFailure() const override { return pictures_.screenshots().Failure(); }

 private:
  // Members are initialised in this order and destroyed in reverse: pictures_ is built from art_,
  // and goes before it and the SDL session.
  HeadlessBackend headless_;
  SdlSession session_{SdlSession::Video::None};
  ArtFiles art_;
  OffscreenRenderer pictures_;
};

// The window with the art it draws from.
class Windowed final : public Backend {
 public:
  static std::unique_ptr<Windowed> Open(std::filesystem::path artFolder, WindowOptions options, std::string& error,
                                        bool& noDisplay) {
    // The constructor is private, which make_unique cannot reach. The object is built first so
    // that art_ already sits at its final address when the window is opened on it.
    std::unique_ptr<Windowed> w(new Windowed(std::move(artFolder)));
    w->window_ = SdlWindowBackend::Open(w->art_, std::move(options), error, &noDisplay);
    if (!w->window_) return nullptr;
    return w;
  }
  InputSource* events() override { return window_->events(); }
  Renderer* renderer() override { return window_->renderer(); }
  std::unique_ptr<AudioDevice> OpenAudio() override { return window_->OpenAudio(); }
  double NextFrame() override { return window_->NextFrame(); }
  bool closed() const override { return window_->closed(); }
  void ShowProblem(const std::string& text) override { window_->ShowProblem(text); }
  std::optional<std::string> ScreenshotFailure() const override { return window_->screenshots().Failure(); }

 private:
  explicit Windowed(std::filesystem::path artFolder) : art_(std::move(artFolder)) {}
  ArtFiles art_;
  std::unique_ptr<SdlWindowBackend> window_;
};

}  // namespace

std::string NoDisplayMessage() {
  return std::string("no display to open a window on (") +
         (DisplayAvailable() ? "the display named could not be reached"
                             : "neither DISPLAY nor WAYLAND_DISPLAY is set") +
         "); run with --headless to play without a window, and add --screenshot FILE --at T to see a frame as a PNG";
}

std::optional<std::string> CheckDisplay(const Options& options) {
  if (options.headless) return std::nullopt;
  if (!DisplayAvailable()) return NoDisplayMessage();
  std::string why;
  // A display can be named and still not answer; the reason found is put in brackets after the
  // message.
  if (!DisplayReachable(why)) return NoDisplayMessage() + " (" + why + ")";
  return std::nullopt;
}

void ShowProblemOnScreen(const Options& options, const std::string& text) {
  if (!options.headless && DisplayAvailable()) ShowProblemBox(text);
}

BackendChoice ChooseBackend(const Options& options, const std::filesystem::path& programDir,
                            std::function<void(const std::string&)> report) {
  // Returns before the art is looked for, so a plain headless run works with no art installed.
  if (options.headless && !options.screenshot) return {std::make_unique<HeadlessBackend>(options.realtime), {}};
  const std::optional<std::filesystem::path> art = ArtFiles::Find(programDir);
  if (!art)
    return {nullptr, "the game's art is missing: no art/ beside the program in " + programDir.string() +
                         " and no share/quickfive/art installed"};
  // The plain headless case has returned, so options.screenshot holds a value here.
  if (options.headless) {
    auto b = std::make_unique<HeadlessWithPictures>(options.realtime, *art,
                                                    ScreenshotPlan{*options.screenshot, options.screenshotAt});
    if (!b->ok()) return {nullptr, b->error()};
    return {std::move(b), {}};
  }
  WindowOptions window{.fullscreen = options.fullscreen, .screenshot = std::nullopt, .report = report, .log = report};
  if (options.screenshot) window.screenshot = ScreenshotPlan{*options.screenshot, options.screenshotAt};
  // A factory: no cache or bank is made until it is called. The lookup it returns shares ownership
  // of the bank, which lives as long as the last copy of that lookup.
  window.sounds = [] {
    std::unique_ptr<ClipCache> cache;
    if (std::optional<std::filesystem::path> folder = ClipCache::DefaultFolder())
      cache = std::make_unique<ClipCache>(*folder);
    auto bank = std::make_shared<ClipBank>(sounds::Catalogue(), std::move(cache));
    return [bank](const std::string& name) { return bank->Get(name); };
  };
  std::string error;
  bool noDisplay = false;
  std::unique_ptr<Windowed> w = Windowed::Open(*art, std::move(window), error, noDisplay);
  // Only this failure sets noDisplay, which makes the program end with status 2 instead of 1.
  if (!w && noDisplay) return {nullptr, NoDisplayMessage() + " (" + error + ")", true};
  if (!w) return {nullptr, error};
  return {std::move(w), {}};
}

}  // namespace qf
