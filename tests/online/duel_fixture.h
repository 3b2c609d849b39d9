#pragma once
// Two copies of the game on one in-process room hub with a set delay, each on
// its own engine with its own profile and trace, driven frame by frame in step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "online/figure_online.h"
#include "online/figures_online.h"
#include "online/game_controller_pvp.h"
#include "online/lobby_1v1.h"
#include "online/player_online.h"
#include "platform/engine.h"
#include "platform/json/json_trace_format.h"
#include "platform/network.h"
#include "platform/physics.h"
#include "platform/store.h"
#include "scenes/multiplayer_scene.h"
#include "scenes/registry.h"
#include "support/hub_client.h"
#include "support/trace_lines.h"

namespace qf::test {

using Json = nlohmann::json;

inline constexpr double kFrame = 1.0 / 60;
inline const RoomSettings kHubSettings{"hub:0", "quickfive", "1"};

class DuelPeer {
 public:
  DuelPeer(RoomHub& hub, const std::string& nickname, std::uint64_t seed,
           const std::function<void(KeyValueStore&)>& profile = {})
      : DuelPeer(NewHubClient(hub), kHubSettings, nickname, seed, profile) {}
  // On any room service, such as the network client.
  DuelPeer(std::unique_ptr<RoomService> room, const RoomSettings& settings, const std::string& nickname,
           std::uint64_t seed, const std::function<void(KeyValueStore&)>& profile = {}) {
    EngineServices services;
    services.seed = seed;
    services.room = std::move(room);
    auto store = std::make_unique<MemoryStore>();
    if (profile) profile(*store);
    services.store = std::move(store);
    engine = std::make_unique<Engine>(std::move(services));
    OpenJsonTrace(engine->trace(), &out);
    engine->room()->SetNickname(nickname);
    engine->network()->settings = settings;
    RegisterScenes(*engine);
  }
  ~DuelPeer() { engine->trace().Open(nullptr); }

  // Into the lobby, which searches at once.
  void Enter() {
    ASSERT_TRUE(engine->LoadSceneNow(kMultiplayerSceneName));
    lobby().randomSearchDelay = 0;
  }
  void Frame(double seconds = kFrame) { engine->Frame(seconds); }

  GameControllerPVP& controller() const { return *engine->FindObjectOfType<GameControllerPVP>(true); }
  Multiplayer::Lobby1v1& lobby() const { return *engine->FindObjectOfType<Multiplayer::Lobby1v1>(true); }
  RoomService& room() const { return *engine->room(); }
  // This peer's own player object, once it has made it.
  PlayerOnline* player() const {
    for (PlayerOnline* p : engine->FindObjectsOfType<PlayerOnline>(true))
      if (p->GetComponent<NetworkView>()->IsMine()) return p;
    return nullptr;
  }
  std::string Text(const std::string& object) const {
    GameObject* o = engine->FindObject(object, true);
    auto* t = o ? o->GetComponent<qf::Text>() : nullptr;
    return t ? t->text() : std::string("<no label " + object + ">");
  }
  bool Shown(const std::string& object) const {
    GameObject* o = engine->FindObject(object, true);
    return o && o->activeInHierarchy();
  }

  // A press where the figure is drawn, as the pointer gives it, for the next frame.
  void PressOn(const std::string& figure) {
    GameObject* o = engine->FindObject(figure);
    ASSERT_NE(o, nullptr) << figure;
    const auto point = engine->mainCamera()->WorldToScreenPoint(o->GetComponent<Collider>()->WorldCenter());
    ASSERT_TRUE(point.has_value()) << figure;
    engine->input().PressAt(*point);
  }
  std::string WrongFigure() const {
    for (GameObject* f : engine->FindObjectOfType<FiguresOnline>(true)->FigureObjects())
      if (f->name() != controller().duel().theAnswer()) return f->name();
    return {};
  }

  // ---- the trace ----
  std::vector<Json> Lines(const std::string& kind) const { return TraceLines(out.str(), kind); }
  std::vector<std::string> Texts(const std::string& object) const {
    std::vector<std::string> texts;
    for (const Json& j : Lines("text"))
      if (j["object"] == object) texts.push_back(j["text"]);
    return texts;
  }
  // Remote calls of that direction and method; those dropped are counted apart.
  int Calls(const std::string& dir, const std::string& method, bool dropped = false) const {
    int n = 0;
    for (const Json& j : Lines("rpc"))
      n += j["dir"] == dir && j["method"] == method && j.contains("dropped") == dropped;
    return n;
  }
  std::vector<Json> Stores(const std::string& key) const {
    std::vector<Json> found;
    for (const Json& j : Lines("store"))
      if (j["key"] == key) found.push_back(j);
    return found;
  }

  std::ostringstream out;  // before the engine: it writes the trace as it goes
  std::unique_ptr<Engine> engine;
};

enum class Answer { None, Right, Wrong };

// Taps the right or a wrong figure a set time after every NewCard of the
// peer's controller, as a player reacting to the card would.
class Answerer {
 public:
  void Follow(DuelPeer& peer, Answer answer, double delay) {
    peer_ = &peer;
    answer_ = answer;
    delay_ = delay;
    connection_ = peer.controller().NewCard.Subscribe(
        [this](GameControllerPVP&) { due_.push_back(peer_->engine->realTime() + delay_); });
  }
  void Set(Answer answer) { answer_ = answer; }
  // Before the peer's frame: presses when a tap is due.
  void BeforeFrame() {
    if (!peer_ || due_.empty() || due_.front() > peer_->engine->realTime() + 1e-6) return;
    due_.erase(due_.begin());
    if (answer_ == Answer::None || peer_->controller().duel().theAnswer().empty()) return;
    peer_->PressOn(answer_ == Answer::Right ? peer_->controller().duel().theAnswer() : peer_->WrongFigure());
  }

 private:
  DuelPeer* peer_ = nullptr;
  Answer answer_ = Answer::None;
  double delay_ = 0;
  std::vector<double> due_;
  ScopedConnection connection_;
};

// Ann makes the room (and is the host), Bob joins it a little later.
class Duel {
 public:
  explicit Duel(double delay = 0.1, std::function<void(KeyValueStore&)> annProfile = {},
                std::function<void(KeyValueStore&)> bobProfile = {}, server::ServerLimits limits = {})
      : hub(std::make_unique<RoomHub>(HubLimits(limits))) {
    hub->SetDelay(delay);
    ann = std::make_unique<DuelPeer>(*hub, "Ann", 1, annProfile);
    bob = std::make_unique<DuelPeer>(*hub, "Bob", 2, bobProfile);
  }

  // One frame on each peer: Ann's first.
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      if (annIn) {
        annAnswers.BeforeFrame();
        ann->Frame();
      }
      if (bobIn) {
        bobAnswers.BeforeFrame();
        bob->Frame();
      }
    }
  }
  void Run(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }
  bool RunUntil(const std::function<bool()>& done, double limitSeconds) {
    for (int i = 0; i < static_cast<int>(limitSeconds * 60); ++i) {
      if (done()) return true;
      Frames();
    }
    return done();
  }

  // Both in the scene, Ann in her own room before Bob looks for one.
  void Meet(int rounds = 10) {
    ann->Enter();
    ann->controller().rounds = rounds;
    annIn = true;
    ASSERT_TRUE(RunUntil([&] { return ann->room().InRoom(); }, 3));
    // One clock for both, as two devices have: the referee's times are the server's.
    while (bob->engine->realTime() < ann->engine->realTime() - 1e-9) bob->Frame();
    bob->Enter();
    bob->controller().rounds = rounds;
    bobIn = true;
    ASSERT_TRUE(RunUntil([&] { return ann->room().PlayerCount() == 2 && bob->room().PlayerCount() == 2; }, 3));
  }

  std::unique_ptr<RoomHub> hub;  // reset: the service is gone
  std::unique_ptr<DuelPeer> ann, bob;
  bool annIn = false, bobIn = false;
  Answerer annAnswers, bobAnswers;
};

}  // namespace qf::test
