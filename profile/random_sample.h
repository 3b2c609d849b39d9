#pragma once
// A decoration: a random avatar from its own option lists on a random
// background colour. Reads and writes nothing of the profile.
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class RandomSample : public Component {
 public:
  Image* cbody = nullptr;
  Image* cface = nullptr;
  Image* chair = nullptr;
  Image* ckit = nullptr;
  std::vector<Sprite> body, face, hair, kit;
  std::vector<Color> background;
  Camera* cam = nullptr;  // of the object "Main Camera", found at the first frame

  void Start() override;
  void RandomizeCharacter();
};

}  // namespace qf
