#pragma once
// Lights a seat up for a moment when it takes a round: its glow, a panel
// behind the seat's own, shows for `seconds` of game time.
#include "platform/engine.h"

namespace qf {

class SeatLight : public Component {
 public:
  GameObject* glow = nullptr;  // the scene's; hidden at rest
  float seconds = 1.2f;

  void Light();

 private:
  Routine LightFor();
  int lit_ = 0;  // lights in flight: the last one to end puts the glow out
};

}  // namespace qf
