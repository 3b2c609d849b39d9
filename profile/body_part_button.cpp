/*
 * Finds its picker at the start and hands it this option's object and index when chosen.
 */
#include "profile/body_part_button.h"

#include "profile/body_part_system.h"

namespace qf {

void BodyPartButton::Start() {
  if (bodyPartList) bodySystem = bodyPartList->GetComponent<BodyPartSystem>();
}

void BodyPartButton::SkinSelected() {
  if (bodySystem) bodySystem->SetSkin(gameObject(), keySkin);
}

}  // namespace qf
