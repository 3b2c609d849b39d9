#pragma once
// The player's own avatar: four stacked images drawn from the stored choices.
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class ResourceStorage;

class AvatarController : public Component {
 public:
  Image* cbody = nullptr;  // the scene's, in its stacking order
  Image* cface = nullptr;
  Image* chair = nullptr;
  Image* ckit = nullptr;
  ResourceStorage* resourceStorage = nullptr;

  void Start() override;
  void UpdateAvatar();
};

}  // namespace qf
