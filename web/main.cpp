// Quick Five in a browser page: the same game as the desktop program's, its
// frames run from the page's animation frames, its profile in the browser's
// storage, the duel over WebSocket. The shell page (shell.html) turns the
// page's address into the arguments (page_options.h).
#include <SDL.h>
#include <emscripten.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assembly/exit_status.h"
#include "assembly/game_assembly.h"
#include "assembly/profile_keys.h"
#include "assembly/room_settings.h"
#include "content/art_files.h"
#include "content/clip_bank.h"
#include "content/sounds.h"
#include "menus/pause.h"
#include "platform/input.h"
#include "platform/run_loop.h"
#include "platform/sdl/sdl_window_backend.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/web/browser_storage.h"
#include "platform/web/web_socket_room.h"
#include "scenes/registry.h"
#include "script/script_parser.h"
#include "script/script_runner.h"
#include "web/audio_after_gesture.h"
#include "web/page_options.h"
#include "web/text_box.h"

namespace qf {
namespace {

// Where the page's files are: the art and the settings packed with it, the
// profile in the browser's storage.
constexpr const char* kPackedFolder = "/quickfive";
constexpr const char* kProfileFolder = "/profile";
// A scripted frame's length: the headless game's, whose trace a scripted page repeats.
constexpr double kScriptedFrameSeconds = 1.0 / 60;
// The time a frame leaves to making clips.
constexpr std::chrono::microseconds kClipSlice{3000};

void Say(const std::string& message) { std::cerr << "quickfive: " << message << '\n'; }

// The shell page shows that the run is over.
EM_JS(void, JsShowEnded, (int status), {
  if (Module.showEnded) Module.showEnded(status);
});

// The page's text box over the field the screen shows, or none.
EM_JS(void, JsShowTextBox,
      (float left, float top, float width, float height, const char* text, const char* placeholder), {
        if (Module.showTextBox)
          Module.showTextBox(left, top, width, height, UTF8ToString(text), UTF8ToString(placeholder));
      });
EM_JS(void, JsHideTextBox, (), {
  if (Module.hideTextBox) Module.hideTextBox();
});

// The shell page takes its "turn your phone" cover away while the game's view
// is upright (the screen shown has an upright layout), and puts it back when not.
EM_JS(void, JsShowUpright, (int upright), {
  if (Module.showUpright) Module.showUpright(!!upright);
});

// The page's figures time the first input the game took against an empty page's.
EM_JS(void, JsInputTaken, (), {
  if (Module.inputTaken) Module.inputTaken();
});

// Tells the page once, after the window's events of the frame that first held a
// press, a key or typed text.
class FirstInputReport final : public InputSource {
 public:
  void Pump(Engine&, Input& input) override {
    if (told_ || !(input.pointerWentDown || !input.keysPressed.empty() || !input.text.empty())) return;
    told_ = true;
    JsInputTaken();
  }

 private:
  bool told_ = false;
};

// Everything a run holds, on the heap: the browser's main loop never returns
// to the stack it was started from.
struct Page {
  PageOptions options;
  Script script;
  std::unique_ptr<ArtFiles> art;
  std::unique_ptr<SdlWindowBackend> window;
  std::shared_ptr<ClipBank> clips;
  std::unique_ptr<GameAssembly> game;
  std::optional<ScriptRunner> runner;
  std::unique_ptr<FrameRunner> frames;
  std::unique_ptr<PageTextBox> textBox;
  FirstInputReport firstInput;
  ScopedConnection firstInputSource;
  AudioAfterGesture* audio = nullptr;  // the game's
  bool finished = false;
  bool upright = false;  // as the shell page was last told
  // Held upright on a screen with no upright layout: behind the cover.
  bool covered = false;
};
Page* page = nullptr;
// While the player cannot see the game (the page hidden, or the cover over it),
// a match waits for them: one in play, one started or resumed then (by a
// script, a key) as well.
bool hidden = false;

// The last line of a run, for whoever watches the console.
void Exit(int status) {
  std::cout << "quickfive: exit " << status << std::endl;
  JsShowEnded(status);
}

// The end of the run: the profile closed and its last changes kept, then the exit line.
void Finish() {
  if (page->finished) return;
  RunEnd end;
  page->finished = true;
  emscripten_cancel_main_loop();
  const GameAssembly::End finished = page->game->Finish();
  if (finished.unsaved) {
    Say(*finished.unsaved);
    end.profileUnsaved = true;
  }
  end.outputFailed = finished.traceIncomplete;
  // The saves this sync keeps are traced before the game goes.
  SyncBrowserStorage([end](const std::string& failure) mutable {
    if (!failure.empty()) {
      Say("the profile's last changes may not be kept: " + failure);
      end.profileUnsaved = true;
    }
    // The game goes as the program's would: the room client says goodbye, the sound stops. The last
    // frame stays on the canvas.
    page->frames.reset();
    page->runner.reset();
    page->audio = nullptr;
    page->game.reset();
    JsHideTextBox();
    Exit(ExitStatus(end));
  });
}

void FollowTextBox() {
  if (!page->textBox->Follow(page->game->engine())) return;
  if (const std::optional<TextBox>& box = page->textBox->box())
    JsShowTextBox(box->left, box->top, box->width, box->height, box->text.c_str(), box->placeholder.c_str());
  else
    JsHideTextBox();
}

void Frame(void*) {
  try {
    if (page->frames->done()) return Finish();
    if (hidden || page->covered) PauseWhatPlays(page->game->engine());
    page->frames->Frame();
    FollowTextBox();
    // Told after the frame that turned the view, so a match turned upright plays on.
    if (page->game) {
      const Engine& engine = page->game->engine();
      page->covered = engine.screenUpright() && !engine.upright();
      if (engine.upright() != page->upright) {
        page->upright = !page->upright;
        JsShowUpright(page->upright);
      }
    }
    // The clips the desktop makes on a thread, a slice between two frames: a whole tune would hold
    // the next frame (and the input it takes) back by a tenth of a second and more.
    if (page->clips) page->clips->MakeFor(kClipSlice);
  } catch (const std::exception& e) {
    Say(std::string("unexpected fault: ") + e.what());
    emscripten_cancel_main_loop();
    Exit(kExitFailure);
  }
}

std::optional<RoomSettings> RoomSettingsFor(const PageOptions& options, std::string& problem) {
  RoomSettingsRead read = ReadRoomSettings(std::string(kPackedFolder) + "/" + kRoomSettingsFileName);
  if (!read.ok()) {
    problem = read.error;
    return std::nullopt;
  }
  RoomSettings settings = PageRoomSettings(std::move(read.settings), options.servers);
  StartServersAt(settings, static_cast<std::size_t>(emscripten_random() * 1000));
  return settings;
}

// With the profile's storage loaded: opens the profile and the window and starts the frames.
int Start() {
  SqliteStoreOptions profileOptions = ProfileKeyTypes();
  profileOptions.keep = [](SqliteStoreOptions::KeptReport done) { SyncBrowserStorage(std::move(done)); };
  SqliteStore::OpenResult profile = SqliteStore::Open(std::string(kProfileFolder) + "/profile.sqlite", profileOptions);
  if (!profile.store) {
    Say(profile.error);
    return kExitBadProfile;
  }
  SyncBrowserStorage([](const std::string& failure) {  // a new profile's schema
    if (!failure.empty()) Say("the profile may not be kept: " + failure);
  });

  GameParts parts;
  parts.profile = std::move(profile.store);
  parts.seed = page->options.seed;
  parts.roomSettings = RoomSettingsFor(page->options, parts.roomProblem);
  if (parts.roomSettings) parts.room = NewWebSocketRoomClient();
  if (page->options.trace) {
    parts.trace = &std::cout;
    parts.traceName = "-";
  }

  page->art = std::make_unique<ArtFiles>(std::string(kPackedFolder) + "/art");
  page->clips = std::make_shared<ClipBank>(sounds::Catalogue(), nullptr, sounds::kSampleRate, ClipBank::Maker::Owner);
  // The shell page asks WebGL to keep the canvas's drawing between frames.
  WindowOptions window{.pacedByCaller = true, .keptBackBuffer = true, .report = Say, .log = Say};
  // A script's run repeats the headless game's frame for frame, unless it plays against the clock.
  if (page->options.script && !page->options.realtime) window.fixedFrameSeconds = kScriptedFrameSeconds;
  window.sounds = [clips = page->clips] { return [clips](const std::string& name) { return clips->Get(name); }; };
  std::string error;
  page->window = SdlWindowBackend::Open(*page->art, std::move(window), error);
  if (!page->window) {
    Say(error);
    return kExitFailure;
  }
  if (std::unique_ptr<AudioDevice> device = page->window->OpenAudio()) {
    auto audio = std::make_unique<AudioAfterGesture>(std::move(device));
    page->audio = audio.get();
    parts.audio = std::move(audio);
  }
  page->game = std::make_unique<GameAssembly>(std::move(parts), Say);
  if (page->options.script) page->runner.emplace(page->game->engine(), std::move(page->script));
  page->game->Start("Main");
  page->frames = std::make_unique<FrameRunner>(page->game->engine(), *page->window);
  page->firstInputSource = page->game->engine().AddInputSource(page->firstInput, InputOrder::BackEnd);
  // The renderer's letterbox, as the mouse is mapped through it.
  page->textBox = std::make_unique<PageTextBox>([renderer = SDL_GetRenderer(page->window->window())](Vec2 screen) {
    int x = 0, y = 0;
    SDL_RenderLogicalToWindow(renderer, screen.x, screen.y, &x, &y);
    return Vec2{static_cast<float>(x), static_cast<float>(y)};
  });
  emscripten_set_main_loop_arg(Frame, nullptr, 0, false);
  return kExitOk;
}

// The script named, read and checked before anything is opened.
std::string ReadScript() {
  if (!page->options.script) return {};
  ScriptParse read = LoadScript(*page->options.script);
  if (!read.ok()) return read.error;
  page->script = std::move(read.script);
  Engine registry;
  RegisterScenes(registry);
  return CheckTriggerNames(page->script, ControllerEventNames(), registry.SceneNames());
}

}  // namespace
}  // namespace qf

// Called by the shell page: hidden, the page may never be shown again, so what is
// written is made to reach the storage; closed, the run ends as a quit would end it.
extern "C" EMSCRIPTEN_KEEPALIVE void qf_page_hidden() {
  using namespace qf;
  if (!page || !page->game) return;
  page->game->engine().trace().Flush();
  SyncBrowserStorage([](const std::string&) {});
}
// Called by the shell page whenever the page is shown or hidden.
// Hidden, the page gets no frames until it is shown again: the match waits from now.
extern "C" EMSCRIPTEN_KEEPALIVE void qf_page_seen(int seen) {
  qf::hidden = !seen;
  if (qf::hidden && qf::page && qf::page->game) qf::PauseWhatPlays(qf::page->game->engine());
}
extern "C" EMSCRIPTEN_KEEPALIVE void qf_page_closing() {
  if (qf::page && qf::page->game) qf::Finish();
}
// The player's first touch or key: the page may sound from now on.
extern "C" EMSCRIPTEN_KEEPALIVE void qf_page_heard() {
  if (qf::page && qf::page->audio) qf::page->audio->Heard();
}
// The page's text box: what it holds after each change, and its Return.
extern "C" EMSCRIPTEN_KEEPALIVE void qf_text_typed(const char* text) {
  if (qf::page && qf::page->game) qf::page->textBox->Typed(qf::page->game->engine(), text);
}
extern "C" EMSCRIPTEN_KEEPALIVE void qf_text_confirmed() {
  if (qf::page && qf::page->game) qf::PageTextBox::Confirmed(qf::page->game->engine());
}

int main(int argc, char** argv) {
  using namespace qf;
  page = new Page;
  PageOptionsParse parse = ParsePageOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!parse.options) {
    Say(parse.error);
    Exit(kExitBadUsage);
    return 0;
  }
  page->options = *parse.options;
  if (std::string problem = ReadScript(); !problem.empty()) {
    Say(problem);
    Exit(kExitBadUsage);
    return 0;
  }
  MountBrowserStorage(kProfileFolder, [](const std::string& failure) {
    if (!failure.empty()) {
      Say("the browser's storage cannot be used: " + failure);
      Exit(kExitBadProfile);
      return;
    }
    try {
      if (int status = Start(); status != kExitOk) Exit(status);
    } catch (const std::exception& e) {
      Say(std::string("unexpected fault: ") + e.what());
      Exit(kExitFailure);
    }
  });
  return 0;
}
