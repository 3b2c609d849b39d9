#pragma once
// One option of an avatar picker.
#include "platform/engine.h"

namespace qf {

class BodyPartSystem;

class BodyPartButton : public Component {
 public:
  int keySkin = 0;                     // the option's part index, set by the picker
  GameObject* bodyPartList = nullptr;  // carries the picker; set on the template
  BodyPartSystem* bodySystem = nullptr;

  void Start() override;
  void SkinSelected();
};

}  // namespace qf
