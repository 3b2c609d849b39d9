/*
 * Dresses four image slots and the camera background with separate random picks, at start and on
 * each later call of RandomizeCharacter.
 */
#include "profile/random_sample.h"

#include "profile/resource_storage.h"

namespace qf {

void RandomSample::Start() {
  if (GameObject* camera = engine().FindObject("Main Camera")) cam = camera->GetComponent<Camera>();
  RandomizeCharacter();
}

void RandomSample::RandomizeCharacter() {
  Random& random = engine().random();
  for (auto [slot, list] : {std::pair{cbody, &body}, {cface, &face}, {chair, &hair}, {ckit, &kit}})
    if (slot) slot->SetSprite(ResourceStorage::RandomEntry(random, *list));
  // Drawn before the camera check, so a missing camera does not change the number of draws.
  const int colour = random.Range(static_cast<int>(background.size()));
  if (cam && !background.empty()) cam->backgroundColor = background[static_cast<std::size_t>(colour)];
}

}  // namespace qf
