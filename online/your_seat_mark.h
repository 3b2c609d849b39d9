#pragma once
// Marks the duel's seat that is this device's own: seat 1 or 2 belongs to the
// room's peer of that number, which this device is once it has joined.
#include "platform/engine.h"

namespace qf {

class YourSeatMark : public Component {
 public:
  int seat = 1;                // the scene's
  GameObject* mark = nullptr;  // the scene's; hidden until the seat is ours

  void Update() override;
};

}  // namespace qf
