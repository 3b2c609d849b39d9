/*
 * Draws the four avatar parts from their own catalogue lists, independently of one another; a part
 * without an image is skipped, and without a catalogue the avatar stays as it is.
 */
#include "match/ia_random_avatar.h"

#include <vector>

#include "profile/resource_storage.h"

namespace qf {

void IARandomAvatar::UpdateAvatar() {
  if (!resourceStorage) return;
  auto dress = [this](Image* slot, const std::vector<Sprite>& list) {
    if (slot) slot->SetSprite(ResourceStorage::RandomEntry(engine().random(), list));
  };
  dress(cbody, resourceStorage->body);
  dress(cface, resourceStorage->face);
  dress(chair, resourceStorage->hair);
  dress(ckit, resourceStorage->kit);
}

}  // namespace qf
