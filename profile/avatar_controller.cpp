/*
 * Draws the stored avatar: each part's preference is an index into that part's sprite list, 0 when
 * nothing is stored, and an unset slot is skipped.
 */
#include "profile/avatar_controller.h"

#include "profile/resource_storage.h"

namespace qf {

void AvatarController::UpdateAvatar() {
  if (!resourceStorage) return;
  auto dress = [this](Image* slot, const char* key, const std::vector<Sprite>& list) {
    if (slot) slot->SetSprite(ResourceStorage::Entry(list, engine().prefs().GetInt(key, 0)));
  };
  dress(cbody, "Body", resourceStorage->body);
  dress(cface, "Face", resourceStorage->face);
  dress(chair, "Hair", resourceStorage->hair);
  dress(ckit, "Kit", resourceStorage->kit);
}

}  // namespace qf
