/*
 * Wires the profile, audio, room client and adverts into one engine, then connects the trace and
 * the error reports to it before registering the scenes. The front end calls Start, runs the
 * frames, and calls Finish to learn what could not be written. The handlers set here capture this
 * object, so they use its engine and its `say_` whenever they run.
 */
#include "assembly/game_assembly.h"

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#include "assembly/house_advert_creatives.h"
#include "platform/json/json_trace_format.h"
#include "platform/network.h"
#include "scenes/registry.h"

namespace qf {

GameAssembly::GameAssembly(GameParts parts, std::function<void(const std::string&)> say)
    : say_(std::move(say)), profile_(parts.profile.get()) {
  // A given seed is used as it is, even 0; otherwise two draws fill the high and low 32 bits.
  const std::uint64_t seed =
      parts.seed ? *parts.seed : (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
  EngineServices services;
  services.seed = seed;
  // Ownership moves on here, which is why `profile_` took its raw pointer in the initializer list.
  services.store = std::move(parts.profile);
  services.audio = std::move(parts.audio);
  services.room = std::move(parts.room);
  services.roomUnavailable = parts.roomProblem;
  services.adverts =
      std::make_unique<HouseAdverts>(HouseAdSettings{.fill = parts.adverts, .creatives = HouseAdvertCreatives()});
  engine_ = std::make_unique<Engine>(std::move(services));

  if (parts.trace) OpenJsonTrace(engine_->trace(), parts.trace);
  engine_->trace().SetWriteFailedHandler([this, name = std::move(parts.traceName)] {
    // With errno at 0 the message simply gives no reason.
    say_("cannot write to the trace \"" + name + "\"" +
         (errno ? ": " + std::generic_category().message(errno) : std::string()) +
         "; the game goes on, and the lines from here on are missing");
  });
  if (profile_) {
    profile_->SetErrorHandler([this](const std::string& message) {
      say_(message);
      engine_->Log(message);
    });
  }
  if (!parts.seed) engine_->Log("seed " + std::to_string(seed));

  // Told once, and shown again by the lobby: a setting that is wrong is the
  // player's to fix, no line of the game's log.
  if (!parts.roomProblem.empty())
    say_(parts.roomProblem + "; the online duel is unavailable, offline play is not affected");
  // The lobby connects with these when the duel's scene asks it to.
  if (parts.roomSettings && engine_->network()) engine_->network()->settings = *parts.roomSettings;

  RegisterScenes(*engine_, parts.duel);
}

void GameAssembly::Start(const std::string& scene) { engine_->LoadSceneNow(scene); }

GameAssembly::End GameAssembly::Finish() {
  End end;
  engine_->trace().Flush();
  if (profile_) end.unsaved = profile_->Close();
  // Read after the flush, so that a failure on the last buffered lines still counts.
  end.traceIncomplete = engine_->trace().writeFailed();
  return end;
}

}  // namespace qf
