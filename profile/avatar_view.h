#pragma once
// Four stacked image slots that show an avatar from the image catalogue's part
// lists; what each slot shows is the derived class's.
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class ResourceStorage;

class AvatarView : public Component {
 public:
  Image* cbody = nullptr;  // the scene's, in its stacking order
  Image* cface = nullptr;
  Image* chair = nullptr;
  Image* ckit = nullptr;
  ResourceStorage* resourceStorage = nullptr;  // found at the first frame

  void Start() override;
  virtual void UpdateAvatar() = 0;
};

}  // namespace qf
