#pragma once
// A menu decoration that turns about the vertical axis on each fixed step, so
// it stops while the game is paused.
#include "platform/object.h"

namespace qf {

class SkullRotation : public Component {
 public:
  static constexpr float kDegreesPerStep = 0.5f;
  float rotation = 0;  // degrees; grows without wrapping

  void FixedUpdate() override;
};

}  // namespace qf
