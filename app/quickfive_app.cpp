#include "app/quickfive_app.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "app/backends.h"
#include "app/options.h"
#include "app/output_paths.h"
#include "app/signals.h"
#include "assembly/game_assembly.h"
#include "assembly/house_advert_creatives.h"
#include "assembly/profile_keys.h"
#include "assembly/room_settings.h"
#include "platform/enet/enet_room.h"
#include "platform/engine.h"
#include "platform/house_ads/house_adverts.h"
#include "platform/run_loop.h"
#include "platform/sqlite/sqlite_store.h"
#include "scenes/registry.h"
#include "script/object_list.h"
#include "script/script_parser.h"
#include "script/script_runner.h"

namespace qf {

namespace {

namespace fs = std::filesystem;

void Say(const std::string& message) { std::cerr << "quickfive: " << message << '\n'; }

fs::path ProgramDir(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec && argv0) self = fs::absolute(argv0, ec);
  return self.parent_path();
}

// The shipped settings. A missing file leaves the room service unconfigured
// and a bad one, or a bad QUICKFIVE_SERVER, makes it unavailable: either only
// matters to online play, so it never stops an offline game. Returns the
// settings, or why the room service is unavailable (empty when it is simply
// not configured).
struct RoomSettingsLoad {
  std::optional<RoomSettings> settings;
  std::string problem;
};

RoomSettingsLoad LoadRoomSettings(const Options& options, const char* argv0) {
  RoomSettings settings;
  bool found = false;
  std::error_code ec;
  for (const fs::path& candidate : RoomSettingsCandidates(ProgramDir(argv0))) {
    if (!fs::exists(candidate, ec)) continue;
    RoomSettingsRead read = ReadRoomSettings(candidate);
    if (!read.ok()) return {std::nullopt, read.error};
    settings = std::move(read.settings);
    // Not from the game's seed: which server a game reaches is no part of the game.
    StartServersAt(settings, std::random_device{}());
    found = true;
    break;
  }
  // --server was checked with the command line; this checks the environment's.
  if (std::string error = ApplyServerOverrides(settings, std::getenv(kServerEnvironmentVariable), options.server);
      !error.empty())
    return {std::nullopt, error};
  if (!found && !options.server && !std::getenv(kServerEnvironmentVariable)) return {};
  return {settings, {}};
}

// Opens the trace file; the error names it.
std::string OpenTrace(const Options& options, std::ofstream& file, std::ostream*& out) {
  if (!options.trace) return {};
  if (*options.trace == "-") {
    out = &std::cout;
    return {};
  }
  errno = 0;
  // Unbuffered: each line goes out in one write, so a killed process leaves
  // only whole lines (the run loop flushes other streams every frame).
  file.rdbuf()->pubsetbuf(nullptr, 0);
  file.open(*options.trace, std::ios::out | std::ios::trunc);
  if (!file) {
    const int cause = errno;
    return "cannot write the trace file \"" + *options.trace + "\"" +
           (cause ? ": " + std::generic_category().message(cause) : std::string());
  }
  out = &file;
  return {};
}

// Said when `scene` is not one of the engine's; empty when it is.
std::string UnknownScene(const Engine& engine, const std::string& scene) {
  if (engine.HasScene(scene)) return {};
  return "no scene named \"" + scene + "\"; the scenes are " + QuotedNames(engine.SceneNames());
}

// The scene built on an engine of its own, with a profile in memory, then
// what the game makes later that a script may name.
int PrintObjects(const std::string& scene) {
  Engine engine{
      EngineServices{.adverts = std::make_unique<HouseAdverts>(HouseAdSettings{.creatives = HouseAdvertCreatives()})}};
  RegisterScenes(engine);
  if (std::string unknown = UnknownScene(engine, scene); !unknown.empty()) {
    Say(unknown);
    return kExitBadUsage;
  }
  engine.LoadSceneNow(scene);
  std::cout << ListObjects(engine);
  if (const GameObject* panel = engine.adverts().BuildLaterObjects(engine))
    std::cout << ListLaterObjects(*panel, "made while an advert shows");
  return kExitOk;
}

// What the command line names, checked before the profile is touched: the
// display, the outputs against the inputs, the script and the scene. Returns
// the problem (exit status 2), else reads the script into `script`.
std::string CheckInputs(const Options& options, const fs::path& profilePath, Script& script) {
  if (std::optional<std::string> noDisplay = CheckDisplay(options)) return *noDisplay;
  std::vector<NamedPath> outputs, inputs = ProfileFiles(profilePath);
  if (options.trace && *options.trace != "-") outputs.push_back({"--trace", *options.trace});
  if (options.screenshot) outputs.push_back({"--screenshot", *options.screenshot});
  if (options.script) inputs.push_back({"the script", *options.script});
  if (std::string clash = OutputClash(outputs, inputs); !clash.empty()) return clash;
  if (options.script) {
    ScriptParse read = LoadScript(*options.script);
    if (!read.ok()) return read.error;
    script = std::move(read.script);
    // On the virtual clock only the script's quit could end the run.
    const bool quits = std::any_of(script.entries.begin(), script.entries.end(),
                                   [](const ScriptEntry& e) { return e.command.kind == CommandKind::Quit; });
    if (options.headless && !options.realtime && !options.until && !quits)
      return "--headless runs on a virtual clock and would never end: the script \"" + options.script->string() +
             "\" has no quit; add one, or give --until SECONDS or --realtime";
  }
  Engine registry;
  RegisterScenes(registry);
  if (std::string unknown = UnknownScene(registry, options.scene); !unknown.empty()) return unknown;
  return CheckTriggerNames(script, ControllerEventNames(), registry.SceneNames());
}

// Runs the game; returns the status of a run that ended before it got going,
// else nothing, with how it ended in `end` (but for a stop signal).
std::optional<int> Run(int argc, const char* const* argv, StopSignals& signals, RunEnd& end) {
  OptionsParse parse = ParseOptions(argc, argv);
  if (!parse.options) {
    (parse.exitCode == kExitOk ? std::cout : std::cerr) << parse.output << '\n';
    return parse.exitCode;
  }
  const Options& options = *parse.options;

  if (options.listObjects) return PrintObjects(options.scene);

  const fs::path profilePath = options.profile ? *options.profile : SqliteStore::DefaultPath();
  Script script;
  if (std::string problem = CheckInputs(options, profilePath, script); !problem.empty()) {
    Say(problem);
    return kExitBadUsage;
  }

  // Before the profile: a bad command line should leave no profile behind.
  std::ofstream traceFile;
  std::ostream* traceOut = nullptr;
  if (std::string error = OpenTrace(options, traceFile, traceOut); !error.empty()) {
    Say(error);
    return kExitBadUsage;
  }

  SqliteStoreOptions profileOptions = ProfileKeyTypes();
  // A stop asked for while the file is held by another program is not kept waiting.
  profileOptions.stopWaiting = [] { return StopSignals::Received() != 0; };
  SqliteStore::OpenResult profile = SqliteStore::Open(profilePath, profileOptions);
  if (!profile.store) {
    Say(profile.error);
    ShowProblemOnScreen(options, profile.error);
    return kExitBadProfile;
  }

  const RoomSettingsLoad room = LoadRoomSettings(options, argc > 0 ? argv[0] : nullptr);
  GameParts parts;
  parts.profile = std::move(profile.store);
  parts.seed = options.seed;
  if (room.settings) parts.room = NewEnetRoomClient();  // it connects when the duel asks it to
  parts.roomSettings = room.settings;
  parts.roomProblem = room.problem;
  parts.adverts = *AdFillFromName(options.ads);
  parts.duel = options.duel;
  parts.trace = traceOut;
  if (options.trace) parts.traceName = *options.trace;
  // Opened once every check has passed, so a bad command line opens no window.
  BackendChoice chosen = ChooseBackend(options, ProgramDir(argc > 0 ? argv[0] : nullptr), Say);
  if (!chosen.backend) {
    Say(chosen.error);
    return chosen.noDisplay ? kExitBadUsage : kExitFailure;
  }
  Backend& backend = *chosen.backend;
  parts.audio = backend.OpenAudio();
  GameAssembly game(std::move(parts), Say);

  std::optional<ScriptRunner> runner;
  if (options.script) runner.emplace(game.engine(), std::move(script));
  ScopedConnection stopOnSignal = game.engine().AddInputSource(signals, InputOrder::BackEnd);
  game.Start(options.scene);
  RunLoop(game.engine(), backend, RunLimits{.until = options.until});

  const GameAssembly::End finished = game.Finish();
  if (finished.unsaved) {
    Say(*finished.unsaved);
    backend.ShowProblem(*finished.unsaved);
    end.profileUnsaved = true;
  }
  end.outputFailed = finished.traceIncomplete;
  if (std::optional<std::string> missed = backend.ScreenshotFailure()) {
    Say("screenshot not written: " + *missed);
    end.outputFailed = true;
  }
  return std::nullopt;
}

}  // namespace

int RunQuickFive(int argc, const char* const* argv) {
  // Before any file is made, and never taken back: a stop from here on, also
  // while the program closes, ends the run cleanly.
  static StopSignals* const signals = new StopSignals;
  // A closed standard output (`--trace - | head -1`) fails the trace's writes,
  // as a full disk does, instead of killing the game.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    RunEnd end;
    if (std::optional<int> early = Run(argc, argv, *signals, end)) return *early;
    // Everything is closed now; a stop that came while it closed still counts.
    end.signal = StopSignals::Received();
    if (end.signal) Say("stopped by " + SignalName(end.signal));
    return ExitStatus(end);
  } catch (const std::exception& e) {
    Say(std::string("unexpected fault: ") + e.what());
  } catch (...) {
    Say("unexpected fault");
  }
  return kExitFailure;
}

}  // namespace qf
