#pragma once
// Marks a duel's seat whose game has lost its connection and is getting back
// in: the rival's seat while the room keeps it for it, or this device's own
// while it reconnects. The seat's other marks stay as they are meanwhile.
#include "platform/engine.h"

namespace qf {

class AwaySeatMark : public Component {
 public:
  int seat = 1;                // the scene's
  GameObject* mark = nullptr;  // the scene's; shown while the seat's game is away

  void Update() override;
};

}  // namespace qf
