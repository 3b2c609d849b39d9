#pragma once
// A fixed card laid out in the scene: it leaves like a dealt card but draws nothing.
#include <cstdint>
#include <string>

#include "platform/animation.h"
#include "platform/engine.h"

namespace qf {

class FXController;
class GameController;

class Card : public Component {
 public:
  std::string correctAnswer;  // the scene's
  Animator* animator = nullptr;
  GameController* gameController = nullptr;
  inline static std::int32_t addToPlayer = 0;  // id of the trigger "ExitCard"
  FXController* fxController = nullptr;

  void Awake() override;
  void Start() override;
  void AddToWinner(GameController& sender);

 private:
  Routine HideCard();
  void Remove();
};

}  // namespace qf
