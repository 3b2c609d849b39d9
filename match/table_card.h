#pragma once
// What every card on the offline table shares: it finds the controller and the
// sound-effect player, goes live on its first frame (leaves when someone takes
// the round, hides itself on a timer, sounds "FlipCard"), and is removed once
// hidden or once its leaving animation has taken it off the table.
#include <cstdint>
#include <string>

#include "platform/animation.h"
#include "platform/engine.h"

namespace qf {

class FXController;
class MatchController;

class TableCard : public Component {
 public:
  std::string correctAnswer;
  Animator* animator = nullptr;
  MatchController* gameController = nullptr;
  inline static std::int32_t addToPlayer = 0;  // id of the trigger "ExitCard"
  FXController* fxController = nullptr;

  void Awake() override;
  void Start() override;
  void AddToWinner(MatchController& sender);

 protected:
  virtual Routine HideCard() = 0;
  // Nothing reads a card again once it is off the table.
  void Remove();
};

}  // namespace qf
