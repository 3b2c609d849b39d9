#pragma once
// A peer's player object: a network copy that each peer makes on entering the
// room. Only the owning peer's copy acts: it sends the local profile once the
// rival is there, turns the local player's taps into claims for the server's
// referee to judge, and pays the local player's reward at the end of each duel, once.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/network.h"

namespace qf {

class FXController;
class FigureOnline;
class GameControllerPVP;

class PlayerOnline : public Component {
 public:
  std::string playerNickName;
  // The stored "Body", "Face", "Hair", "Kit", "RoundEmoji" and "FinalEmoji".
  std::array<std::int32_t, 6> playerInfo{};
  bool hasStarted = false;  // the profile is sent, once a room
  GameControllerPVP* gameControllerPVP = nullptr;
  NetHandle gameControllerView;
  FXController* fXController = nullptr;

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void SendMyInfo(const std::string& nameFigure);
  void OnGameOver(GameControllerPVP& sender);

 private:
  bool IsMine() const;
  bool SendToController(const std::string& method, RpcArgs args = {});
  // A pointer press, or a key naming a table place.
  struct Press {
    std::optional<Vec2> screen;
    std::size_t place = 0;
  };
  // This frame's presses, unless they were taken already.
  void TakePresses();
  FigureOnline* PressedFigure(const Press& press) const;
  void Answer(FigureOnline& figure);

  NetworkView* view_ = nullptr;
  // Presses wait here for the next fixed step, so that each is judged exactly once.
  std::deque<Press> presses_;
  std::int64_t pressFrame_ = -1;
};

}  // namespace qf
