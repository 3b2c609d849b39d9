#pragma once
// The lobby in front of the duel: connects to the room service, joins a random
// room or makes one for two (or, by a friend's code, a room only that code
// finds), makes this peer's player object once in a room, keeps a short log
// and a player count, and hides its panel once the room is full.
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
  Text* FriendCode = nullptr;              // the code of this peer's room for a friend (scene)
  InputField* FriendCodeInput = nullptr;   // a friend's code (scene)
  std::uint8_t maxPlayersPerRoom = 2;
  // Game seconds from connecting to the random search: the moment a player has
  // to choose to play with a friend instead.
  float randomSearchDelay = 2.0f;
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
  // Instead of the random search: a room of two that only its code finds, or a friend's room by its code.
  void CreateFriendRoom();
  void JoinFriendRoom();

 private:
  void Append(const std::string& line);
  void CreateTheRoom();
  void MakePlayer();
  void ConnectionEnded(const std::string& reason);
  void JoinFailed(std::int16_t code);
  void Ready();
  // Leaves what the lobby is in and connects anew for the next way to meet.
  void Restart();
  Routine SearchSoon();

  enum class Way { Random, FriendRoom, FriendCode };
  Way way_ = Way::Random;
  std::string code_;        // the friend's code to join
  bool leaving_ = false;    // the player went back: the disconnect that follows is theirs
  int ownDisconnects_ = 0;  // disconnects the lobby asked for, not yet told
};

}  // namespace qf::Multiplayer
