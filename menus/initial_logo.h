#pragma once
// The start-up logo: shows for 3 seconds once per launch. It survives scene
// loads, so a later copy (from reloading the menu) finds it and removes itself.
#include "platform/object.h"

namespace qf {

class InitialLogo : public Component {
 public:
  static constexpr float kShowSeconds = 3.0f;

  void Awake() override;

 private:
  Routine HideLogo();
};

}  // namespace qf
