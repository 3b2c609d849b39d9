#pragma once
// Quick Five put together for whatever front end runs it: the engine with its
// services (the profile, the adverts, the room client, the audio), the trace,
// and the scenes. A front end checks its own inputs, opens the profile and the
// back end, brings them here, drives the frames, and turns the end into what
// it reports (the desktop program's is app/).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "online/duel_lengths.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/house_ads/house_adverts.h"
#include "platform/room.h"
#include "platform/sqlite/sqlite_store.h"

namespace qf {

struct GameParts {
  std::unique_ptr<SqliteStore> profile;  // opened: SqliteStore::Open
  std::optional<std::uint64_t> seed;     // none: a fresh one, logged so that the run can be replayed
  std::unique_ptr<AudioDevice> audio;    // none: silent
  // The room client and the settings it connects with, or why there is none
  // although the settings meant one (the online duel is then unavailable).
  std::unique_ptr<RoomService> room;
  std::optional<RoomSettings> roomSettings;
  std::string roomProblem;
  AdFill adverts = AdFill::Fill;
  DuelLengths duel;               // the game's own unless shortened (for tests)
  std::ostream* trace = nullptr;  // the trace's JSON Lines go here; none: no trace
  std::string traceName;          // for the message when a write to it fails
};

class GameAssembly {
 public:
  // `say` tells the player what went wrong: a save that failed (logged as
  // well), an unavailable room service, a trace write that failed.
  GameAssembly(GameParts parts, std::function<void(const std::string&)> say);
  GameAssembly(const GameAssembly&) = delete;
  GameAssembly& operator=(const GameAssembly&) = delete;

  // With the scenes registered, before the first one loads: input sources
  // (a script, signals) are added here.
  Engine& engine() { return *engine_; }

  // Loads the first scene. The front end then runs the frames.
  void Start(const std::string& scene);

  struct End {
    std::optional<std::string> unsaved;  // the profile changes that could not be saved, in words
    bool traceIncomplete = false;        // a write to the trace failed
  };
  // After the last frame: flushes the trace and closes the profile.
  End Finish();

 private:
  std::function<void(const std::string&)> say_;
  SqliteStore* profile_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace qf
