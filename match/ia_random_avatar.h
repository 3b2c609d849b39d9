#pragma once
// Dresses an opponent's avatar with random parts from the image catalogue.
#include "profile/avatar_view.h"

namespace qf {

class IARandomAvatar : public AvatarView {
 public:
  void UpdateAvatar() override;
};

}  // namespace qf
