#pragma once
// Dresses an opponent's avatar with random parts from the image catalogue.
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class ResourceStorage;

class IARandomAvatar : public Component {
 public:
  Image* cbody = nullptr;
  Image* cface = nullptr;
  Image* chair = nullptr;
  Image* ckit = nullptr;
  ResourceStorage* resourceStorage = nullptr;

  void Start() override;
  void UpdateAvatar();
};

}  // namespace qf
