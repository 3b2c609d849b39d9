/*
 * Finds the catalogue before the first UpdateAvatar, which needs its part lists.
 */
#include "profile/avatar_view.h"

#include "profile/resource_storage.h"

namespace qf {

void AvatarView::Start() {
  resourceStorage = engine().FindObjectOfType<ResourceStorage>(true);
  UpdateAvatar();
}

}  // namespace qf
