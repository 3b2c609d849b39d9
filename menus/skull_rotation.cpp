/*
 * Adds half a degree of yaw on each fixed step.
 */
#include "menus/skull_rotation.h"

#include "platform/math.h"

namespace qf {

void SkullRotation::FixedUpdate() {
  rotation += kDegreesPerStep;
  gameObject().SetRotation(Quat::Euler(0, rotation, 0));
}

}  // namespace qf
