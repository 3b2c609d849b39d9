#include "scenes/challenge_scene.h"

namespace qf {

void BuildChallengeScene(Engine&) {}

}  // namespace qf
