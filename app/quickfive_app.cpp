#include "app/quickfive_app.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

#include "app/options.h"
#include "app/room_settings.h"
#include "app/script_parser.h"
#include "app/script_runner.h"
#include "platform/json/json_trace_format.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "platform/headless/headless_backend.h"
#include "platform/run_loop.h"
#include "platform/sqlite/sqlite_store.h"
#include "scenes/registry.h"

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

// The shipped settings; a missing file leaves the room service unconfigured,
// which only matters to online play.
std::optional<RoomSettings> LoadRoomSettings(const Options& options, const char* argv0, bool& bad) {
  RoomSettings settings;
  bool found = false;
  std::error_code ec;
  for (const fs::path& candidate : RoomSettingsCandidates(ProgramDir(argv0))) {
    if (!fs::exists(candidate, ec)) continue;
    RoomSettingsRead read = ReadRoomSettings(candidate);
    if (!read.ok()) {
      Say(read.error);
      bad = true;
      return std::nullopt;
    }
    settings = std::move(read.settings);
    found = true;
    break;
  }
  if (std::string error = ApplyServerOverrides(settings, std::getenv(kServerEnvironmentVariable), options.server);
      !error.empty()) {
    Say(error);
    bad = true;
    return std::nullopt;
  }
  if (!found) {
    Say(std::string("no ") + kRoomSettingsFileName + " next to the program; the room service is not configured");
    return std::nullopt;
  }
  return settings;
}

std::string SceneList(const std::vector<std::string>& names) {
  if (names.empty()) return "none are registered";
  std::string list = "the scenes are";
  for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ", \"" : " \"") + names[i] + "\"";
  return list;
}

// The one place that knows the back ends.
std::unique_ptr<Backend> ChooseBackend(const Options& options) {
  if (options.headless) return std::make_unique<HeadlessBackend>(options.realtime);
  Say("this build has no window back end yet (it comes with a later back end); run with --headless");
  return nullptr;
}

int Run(int argc, const char* const* argv) {
  OptionsParse parse = ParseOptions(argc, argv);
  if (!parse.options) {
    (parse.exitCode == kExitOk ? std::cout : std::cerr) << parse.output << '\n';
    return parse.exitCode;
  }
  const Options& options = *parse.options;

  std::unique_ptr<Backend> backend = ChooseBackend(options);
  if (!backend) return kExitBadUsage;

  // Kept for the room client, which comes with online play; checked now so a
  // bad address is reported before anything runs.
  bool badSettings = false;
  const std::optional<RoomSettings> room = LoadRoomSettings(options, argc > 0 ? argv[0] : nullptr, badSettings);
  if (badSettings) return kExitBadUsage;

  Script script;
  if (options.script) {
    ScriptParse read = LoadScript(*options.script);
    if (!read.ok()) {
      Say(read.error);
      return kExitBadUsage;
    }
    script = std::move(read.script);
  }

  {
    Engine registry;
    RegisterScenes(registry);
    if (!registry.HasScene(options.scene)) {
      Say("no scene named \"" + options.scene + "\"; " + SceneList(registry.SceneNames()));
      return kExitBadUsage;
    }
  }

  // Opened last among the checks: a missing profile is created, and a bad
  // command line should leave nothing behind.
  const fs::path profilePath = options.profile ? *options.profile : SqliteStore::DefaultPath();
  SqliteStore::OpenResult profile = SqliteStore::Open(profilePath);
  if (!profile.store) {
    Say(profile.error);
    return kExitBadProfile;
  }

  std::ofstream traceFile;
  std::ostream* traceOut = nullptr;
  if (options.trace) {
    if (*options.trace == "-") {
      traceOut = &std::cout;
    } else {
      errno = 0;
      traceFile.open(*options.trace, std::ios::out | std::ios::trunc);
      if (!traceFile) {
        const int cause = errno;
        Say("cannot write the trace file \"" + *options.trace + "\"" +
            (cause ? ": " + std::generic_category().message(cause) : std::string()));
        return kExitBadUsage;
      }
      traceOut = &traceFile;
    }
  }

  const std::uint64_t seed =
      options.seed ? *options.seed : (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
  SqliteStore* store = profile.store.get();
  EngineServices services;
  services.seed = seed;
  services.store = std::move(profile.store);
  services.audio = backend->OpenAudio();
  Engine engine{std::move(services)};
  if (traceOut) OpenJsonTrace(engine.trace(), traceOut);
  // The lobby connects with the shipped settings when the duel's scene asks it to.
  if (room && engine.network()) engine.network()->settings = *room;
  store->SetErrorHandler([&engine](const std::string& message) {
    Say(message);
    engine.Log(message);
  });
  if (!options.seed) engine.Log("seed " + std::to_string(seed));  // so the run can be replayed

  RegisterScenes(engine);
  std::optional<ScriptRunner> runner;
  if (options.script) runner.emplace(engine, std::move(script));
  engine.LoadSceneNow(options.scene);

  RunLoop(engine, *backend, RunLimits{.until = options.until});
  return kExitOk;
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
