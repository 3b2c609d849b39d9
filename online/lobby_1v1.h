#pragma once
// The lobby in front of the duel: connects to the room service, joins a random
// room or makes one for two, makes this peer's player object once in a room,
// keeps a short log and a player count, and hides its panel once the room is full.
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/network.h"
#include "platform/ui.h"

namespace qf::Multiplayer {

class Lobby1v1 : public Component {
 public:
  GameObject* onlineMenuCanvas = nullptr;  // the lobby panel (scene)
  Text* Log = nullptr;                     // the connection log (scene)
  Text* PlayerCount = nullptr;             // "count/limit" (scene)
  std::uint8_t maxPlayersPerRoom = 2;
  std::int32_t playersCount = 0;
  bool isLoading = false;
  std::string playerTemplate;  // the network template of the player object (scene)
  std::string theMode;         // nothing reads it

  void Awake() override;
  void FixedUpdate() override;

  void Connect();
  void JoinRandom();
  void LoadTheMode();
  void ResetGame();

 private:
  void Append(const std::string& line);
  void CreateTheRoom();
  void MakePlayer();
  void ConnectionEnded(const std::string& reason);

  bool leaving_ = false;  // the player went back: the disconnect that follows is theirs
};

}  // namespace qf::Multiplayer
