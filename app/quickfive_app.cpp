#include "app/quickfive_app.h"

#include <cerrno>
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
#include "app/room_settings.h"
#include "app/signals.h"
#include "assembly/game_assembly.h"
#include "platform/enet/enet_room.h"
#include "platform/engine.h"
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

// The scene built on an engine of its own, with a profile in memory.
int PrintObjects(const std::string& scene) {
  Engine engine;
  RegisterScenes(engine);
  if (std::string unknown = UnknownScene(engine, scene); !unknown.empty()) {
    Say(unknown);
    return kExitBadUsage;
  }
  engine.LoadSceneNow(scene);
  std::cout << ListObjects(engine);
  return kExitOk;
}

// What the command line names, checked before the profile is touched: the
// display, the outputs against the inputs, the script and the scene. Returns
// the problem (exit status 2), else reads the script into `script`.
std::string CheckInputs(const Options& options, const fs::path& profilePath, Script& script) {
  if (std::optional<std::string> noDisplay = CheckDisplay(options)) return *noDisplay;
  std::vector<NamedPath> outputs, inputs{{"the profile database", profilePath}};
  if (options.trace && *options.trace != "-") outputs.push_back({"--trace", *options.trace});
  if (options.screenshot) outputs.push_back({"--screenshot", *options.screenshot});
  if (options.script) inputs.push_back({"the script", *options.script});
  if (std::string clash = OutputClash(outputs, inputs); !clash.empty()) return clash;
  if (options.script) {
    ScriptParse read = LoadScript(*options.script);
    if (!read.ok()) return read.error;
    script = std::move(read.script);
  }
  Engine registry;
  RegisterScenes(registry);
  if (std::string unknown = UnknownScene(registry, options.scene); !unknown.empty()) return unknown;
  return CheckTriggerNames(script, ControllerEventNames(), registry.SceneNames());
}

int Run(int argc, const char* const* argv) {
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

  SqliteStore::OpenResult profile = SqliteStore::Open(profilePath);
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
  StopSignals signals;
  ScopedConnection stopOnSignal = game.engine().AddInputSource(signals, InputOrder::BackEnd);
  game.Start(options.scene);
  RunLoop(game.engine(), backend, RunLimits{.until = options.until});

  RunEnd end;
  end.signal = StopSignals::Received();
  if (end.signal) Say("stopped by " + SignalName(end.signal));
  const GameAssembly::End finished = game.Finish();
  if (finished.unsaved) {
    Say(*finished.unsaved);
    backend.ShowProblem(*finished.unsaved);
    end.profileUnsaved = true;
  }
  end.traceIncomplete = finished.traceIncomplete;
  return ExitStatus(end);
}

}  // namespace

int RunQuickFive(int argc, const char* const* argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    Say(std::string("unexpected fault: ") + e.what());
  } catch (...) {
    Say("unexpected fault");
  }
  return kExitFailure;
}

}  // namespace qf
