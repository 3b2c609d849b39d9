#pragma once
// The player's own avatar: the four parts as stored.
#include "profile/avatar_view.h"

namespace qf {

class AvatarController : public AvatarView {
 public:
  void UpdateAvatar() override;  // redraws the four slots from the store
};

}  // namespace qf
