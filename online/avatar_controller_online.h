#pragma once
// One of the duel's two avatar displays: shows the avatar that its player sent.
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/network.h"
#include "platform/ui.h"

namespace qf {

class ResourceStorage;

class AvatarControllerOnline : public Component {
 public:
  Image* cbody = nullptr;  // the scene's
  Image* cface = nullptr;
  Image* chair = nullptr;
  Image* ckit = nullptr;
  ResourceStorage* resourceStorage = nullptr;
  int seat = 0;  // the peer number whose avatar it shows (scene)

  void Awake() override;
  void UpdateAvatar(std::int32_t body, std::int32_t face, std::int32_t hair, std::int32_t kit);

 private:
  bool shown_ = false;  // a player's avatar is sent once a room
};

}  // namespace qf
